#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::platform {

enum class ShortcutState { kPressed, kReleased };

using ShortcutHandler = std::function<void(std::string_view accelerator, ShortcutState state)>;

// System-wide hot keys.
class GlobalShortcut {
 public:
  virtual ~GlobalShortcut() = default;
  // Grabs <accelerator> (for example "CommandOrControl+Shift+R"); fails when another client holds
  // it.
  virtual tl::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                            ShortcutHandler handler) = 0;
  // Releases every shortcut that this process registered.
  virtual tl::expected<void, std::string> unregister_all() = 0;
};

}  // namespace tavro::platform
