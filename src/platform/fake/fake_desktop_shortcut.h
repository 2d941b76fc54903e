#pragma once

#include <optional>
#include <string>

#include "core/ports/desktop_shortcut.h"

namespace tavro::fake {

// A desktop binding in memory; adding can be made to fail.
class FakeDesktopShortcut final : public platform::DesktopShortcut {
 public:
  platform::DesktopShortcutState state() override { return current; }
  tl::expected<void, std::string> add() override {
    ++adds;
    if (error) return tl::unexpected(*error);
    current = platform::DesktopShortcutState::kPresent;
    return {};
  }
  platform::DesktopShortcutState current = platform::DesktopShortcutState::kAbsent;
  std::optional<std::string> error;
  int adds = 0;
};

}  // namespace tavro::fake
