#pragma once

#include <optional>
#include <string>

#include "core/ports/autostart.h"

namespace tavro::fake {

// A start-at-login flag in memory; every operation can be made to fail.
class FakeAutostart final : public platform::Autostart {
 public:
  tl::expected<bool, std::string> is_enabled() override {
    if (error) return tl::unexpected(*error);
    return enabled;
  }
  tl::expected<void, std::string> enable() override { return set(true); }
  tl::expected<void, std::string> disable() override { return set(false); }
  bool enabled = false;
  std::optional<std::string> error;

 private:
  tl::expected<void, std::string> set(bool value) {
    if (error) return tl::unexpected(*error);
    enabled = value;
    return {};
  }
};

}  // namespace tavro::fake
