#include "core/selection/selection_transfer.h"

#include <utility>

namespace tavro::selection {

tl::expected<void, std::string> SelectionTransfer::copy() {
  std::lock_guard keystrokes(keystrokes_);
  std::uint64_t stops_before = 0;
  {
    std::lock_guard state(state_);
    copied_to_.reset();
    stops_before = stops_;
  }
  if (clipboard_ == nullptr) {
    return tl::unexpected(std::string("ingen udklipsholder at kopiere til"));
  }
  const platform::ClipboardMark before = clipboard_->content_mark();
  if (auto sent = send_ctrl_key(injector_, sleep_, kVirtualKeyC); !sent) return sent;
  // Noted right after the copy's own keys, so that only presses after them count as moving on.
  const platform::InputTarget target = injector_.current_target();
  if (!clipboard_->wait_for_new_content(before, kCopyLimit)) {
    return tl::unexpected(std::string("Udklipsholderen fik intet nyt efter Ctrl+C"));
  }
  std::lock_guard state(state_);
  if (stops_ == stops_before) copied_to_ = target;
  return {};
}

tl::expected<PasteOutcome, std::string> SelectionTransfer::paste() {
  std::lock_guard keystrokes(keystrokes_);
  std::optional<platform::InputTarget> target;
  {
    std::lock_guard state(state_);
    target = std::exchange(copied_to_, std::nullopt);
  }
  if (!target) return PasteOutcome::kStopped;
  if (injector_.current_target() != *target) return PasteOutcome::kTargetMoved;
  auto sent = send_ctrl_key(injector_, sleep_, kVirtualKeyV);
  if (!sent) return tl::unexpected(sent.error());
  return PasteOutcome::kPasted;
}

void SelectionTransfer::stop() {
  std::lock_guard state(state_);
  copied_to_.reset();
  ++stops_;
}

}  // namespace tavro::selection
