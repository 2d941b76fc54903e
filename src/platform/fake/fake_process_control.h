#pragma once

#include <optional>
#include <stdexcept>

#include "core/ports/process_control.h"

namespace tavro::fake {

// Thrown by FakeProcessControl::exit so that a test can observe an exit without ending.
struct ExitRequested {
  int code;
};

class FakeProcessControl final : public platform::ProcessControl {
 public:
  [[noreturn]] void exit(int code) override { throw ExitRequested{code}; }
  tl::expected<void, std::string> restart() override {
    ++restarts;
    if (restart_error) return tl::unexpected(*restart_error);
    return {};
  }
  int restarts = 0;
  std::optional<std::string> restart_error;
};

}  // namespace tavro::fake
