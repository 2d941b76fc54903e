#include "core/shortcut/triggerable_shortcut.h"

#include <algorithm>

namespace tavro::shortcut {

tl::expected<void, std::string> TriggerableShortcut::register_shortcut(
    std::string_view accelerator, platform::ShortcutHandler handler) {
  if (auto grabbed = keys_.register_shortcut(accelerator, handler); !grabbed) return grabbed;
  const auto same = std::ranges::find(
      registered_, accelerator, [](const auto& entry) { return std::string_view(entry.first); });
  if (same != registered_.end()) {
    same->second = std::move(handler);  // registering again replaces the handler, as the keys do
  } else {
    registered_.emplace_back(std::string(accelerator), std::move(handler));
  }
  return {};
}

tl::expected<void, std::string> TriggerableShortcut::unregister_all() {
  registered_.clear();
  return keys_.unregister_all();
}

tl::expected<void, std::string> TriggerableShortcut::trigger() {
  if (registered_.empty()) {
    return tl::unexpected(std::string("Tavro is still starting: the shortcut is not ready yet"));
  }
  // A handler may register or unregister while it runs; work on a copy.
  const auto handlers = registered_;
  for (const auto& [accelerator, handler] : handlers) {
    handler(accelerator, platform::ShortcutState::kPressed);
    handler(accelerator, platform::ShortcutState::kReleased);
  }
  return {};
}

}  // namespace tavro::shortcut
