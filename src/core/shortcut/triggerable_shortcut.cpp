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

std::string_view trigger_refusal_text(TriggerRefusal refusal) {
  switch (refusal) {
    case TriggerRefusal::kStarting:
      return "Tavro is still starting: the shortcut is not ready yet. Try again in a moment.";
    case TriggerRefusal::kBusy:
      return "Tavro is already correcting a text. Wait until the tray icon stops moving, then "
             "try again.";
    case TriggerRefusal::kGivenUp:
      return "Tavro has stopped working. Start Tavro again.";
    case TriggerRefusal::kUnusable:
      return "Tavro cannot work on this desktop.";
  }
  return "";
}

bool TriggerableShortcut::busy() const {
  if (!runs_) return false;
  const RunProgress runs = runs_();
  if (runs.working) return true;
  // The page turns the tray to working a moment after the press reaches it; a second call in
  // that moment would be dropped by the page without a word.
  return last_delivered_ && runs.begun == last_delivered_->runs_begun &&
         std::chrono::steady_clock::now() - last_delivered_->at < kTriggerStartLimit;
}

tl::expected<void, TriggerRefusal> TriggerableShortcut::trigger() {
  if (given_up_) return tl::unexpected(TriggerRefusal::kGivenUp);
  if (registered_.empty()) return tl::unexpected(TriggerRefusal::kStarting);
  if (busy()) return tl::unexpected(TriggerRefusal::kBusy);
  if (runs_) last_delivered_ = Delivered{std::chrono::steady_clock::now(), runs_().begun};
  // A handler may register or unregister while it runs; work on a copy.
  const auto handlers = registered_;
  for (const auto& [accelerator, handler] : handlers) {
    handler(accelerator, platform::ShortcutState::kPressed);
    handler(accelerator, platform::ShortcutState::kReleased);
  }
  return {};
}

void TriggerableShortcut::give_up() {
  given_up_ = true;
  static_cast<void>(unregister_all());
}

}  // namespace tavro::shortcut
