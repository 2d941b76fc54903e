#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/ports/event_emitter.h"

namespace tavro::fake {

struct EmittedEvent {
  std::string name;
  nlohmann::json payload;
};

// Records the events sent to the page; an optional observer sees each one as it is sent.
class FakeEventEmitter final : public platform::EventEmitter {
 public:
  void emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload});
    if (observer) observer(events_.back());
  }
  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::function<void(const EmittedEvent&)> observer;

 private:
  mutable std::mutex mutex_;
  std::vector<EmittedEvent> events_;
};

}  // namespace tavro::fake
