#pragma once

#include <string>

#include <tl/expected.hpp>

namespace tavro::platform {

// Ends or restarts the running process.
class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // Ends the process at once with <code>; pending requests do not hold it up.
  [[noreturn]] virtual void exit(int code) = 0;
  // Replaces the process with a fresh start of the installed program; answers only on failure.
  virtual tl::expected<void, std::string> restart() = 0;
};

}  // namespace tavro::platform
