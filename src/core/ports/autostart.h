#pragma once

#include <string>

#include <tl/expected.hpp>

namespace tavro::platform {

// The desktop's start-at-login registration of this program.
class Autostart {
 public:
  virtual ~Autostart() = default;
  // Whether the program is registered to start at login.
  virtual tl::expected<bool, std::string> is_enabled() = 0;
  // Registers the program to start at login with its launch argument.
  virtual tl::expected<void, std::string> enable() = 0;
  // Removes the registration; succeeds when there is none.
  virtual tl::expected<void, std::string> disable() = 0;
};

}  // namespace tavro::platform
