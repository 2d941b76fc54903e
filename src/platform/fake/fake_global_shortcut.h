#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/ports/global_shortcut.h"

namespace tavro::fake {

// Keeps the registered handlers so that a test can press a shortcut; <taken_by_other> makes
// registration fail as when another client holds the key.
class FakeGlobalShortcut final : public platform::GlobalShortcut {
 public:
  tl::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                    platform::ShortcutHandler handler) override {
    if (taken_by_other) return tl::unexpected(*taken_by_other);
    handlers[std::string(accelerator)] = std::move(handler);
    return {};
  }
  tl::expected<void, std::string> unregister_all() override {
    handlers.clear();
    return {};
  }
  // Delivers one transition of <accelerator> as the system would; false when it is not held.
  bool press(const std::string& accelerator, platform::ShortcutState state) {
    const auto it = handlers.find(accelerator);
    if (it == handlers.end()) return false;
    it->second(accelerator, state);
    return true;
  }
  std::map<std::string, platform::ShortcutHandler> handlers;
  std::optional<std::string> taken_by_other;
};

}  // namespace tavro::fake
