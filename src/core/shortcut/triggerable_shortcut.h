#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ports/global_shortcut.h"

namespace tavro::shortcut {

// A global shortcut that a command can also set off: the desktop's key binding runs
// `tavro --correct-selection`, and the running program behaves as if the keys were pressed.
// Main thread only.
class TriggerableShortcut final : public platform::GlobalShortcut {
 public:
  explicit TriggerableShortcut(platform::GlobalShortcut& keys) : keys_(keys) {}

  // Registers <accelerator> with the keys behind it; the command reaches it only once that
  // succeeded, so a shortcut the page could not register never starts a run.
  tl::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                    platform::ShortcutHandler handler) override;
  tl::expected<void, std::string> unregister_all() override;

  // Delivers a press and then a release of every registered shortcut; fails when none is
  // registered yet.
  tl::expected<void, std::string> trigger();

 private:
  platform::GlobalShortcut& keys_;
  std::vector<std::pair<std::string, platform::ShortcutHandler>> registered_;
};

}  // namespace tavro::shortcut
