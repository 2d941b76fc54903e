#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace tavro::platform {

// Sends named events from the host to every listener in the page.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // Delivers <event> with <payload> to the page's listeners; safe to call from any thread.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

}  // namespace tavro::platform
