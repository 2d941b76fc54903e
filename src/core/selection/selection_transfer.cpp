/*
 * Ties one copy and its paste together across worker threads and the tray's stop. copy() sends
 * Ctrl+C and records the input target. paste() sends Ctrl+V only to that unchanged target. stop()
 * cancels the round unless the paste has already gone out. keystrokes_ serialises the two
 * keystroke calls, while state_ guards the copied target, the stop counter and the pasted flag.
 * Each call reads the stop count first, and any later change to it means a stop came.
 */
#include "core/selection/selection_transfer.h"

#include <utility>

namespace tavro::selection {

void SelectionTransfer::begin_run() {
  std::lock_guard state(state_);
  // Dropping an earlier run's target means a new run cannot paste into it, and clearing pasted_
  // lets stop() act again.
  copied_to_.reset();
  pasted_ = false;
}

platform::StopRequested SelectionTransfer::stop_after(std::uint64_t stops_before) {
  return [this, stops_before] {
    std::lock_guard state(state_);
    return stopped_since(stops_before);
  };
}

tl::expected<CopyOutcome, std::string> SelectionTransfer::copy() {
  std::lock_guard keystrokes(keystrokes_);
  std::uint64_t stops_before = 0;
  {
    std::lock_guard state(state_);
    copied_to_.reset();
    pasted_ = false;
    // This is the stop count as it stood at the start; every later stop() raises it, and each
    // check below compares against this copy.
    stops_before = stops_;
  }
  if (clipboard_ == nullptr) {
    return tl::unexpected(std::string("ingen udklipsholder at kopiere til"));
  }
  // Ctrl+C in Tavro's own window would correct Tavro's own text, and nothing would be inserted.
  if (injector_.current_target().tavro_window) return CopyOutcome::kTavroWindow;
  const platform::ClipboardMark before = clipboard_->content_mark();
  const platform::StopRequested stopped = stop_after(stops_before);
  const auto lead = prepare_ctrl_key(injector_, sleep_, stopped);
  if (stopped()) return CopyOutcome::kStopped;
  if (auto sent = send_chord(injector_, lead, platform::kVirtualKeyC); !sent) {
    return tl::unexpected(sent.error());
  }
  // Noted right after the copy's own keys, so that only presses after them count as moving on.
  const platform::InputTarget target = injector_.current_target();
  if (!clipboard_->wait_for_new_content(before, kCopyLimit)) return CopyOutcome::kNothingNew;
  std::lock_guard state(state_);
  if (stopped_since(stops_before)) return CopyOutcome::kStopped;
  copied_to_ = target;
  return CopyOutcome::kCopied;
}

tl::expected<PasteOutcome, std::string> SelectionTransfer::paste() {
  std::lock_guard keystrokes(keystrokes_);
  std::uint64_t stops_before = 0;
  std::optional<platform::InputTarget> target;
  {
    std::lock_guard state(state_);
    // Taking the target out leaves none behind, so a second paste without a new copy answers
    // kStopped.
    target = std::exchange(copied_to_, std::nullopt);
    stops_before = stops_;
  }
  if (!target) return PasteOutcome::kStopped;
  const platform::InputTarget now = injector_.current_target();
  if (now.window != target->window) return PasteOutcome::kFocusMoved;
  if (now.key_presses != target->key_presses) return PasteOutcome::kKeyPressed;
  if (now.clicks != target->clicks) return PasteOutcome::kClicked;
  const auto lead = prepare_ctrl_key(injector_, sleep_, stop_after(stops_before));
  std::lock_guard state(state_);
  if (stopped_since(stops_before)) return PasteOutcome::kStopped;
  // From here on the keystroke is out of Tavro's hands: a stop can no longer take it back.
  pasted_ = true;
  auto sent = send_chord(injector_, lead, platform::kVirtualKeyV);
  if (!sent) return tl::unexpected(sent.error());
  return PasteOutcome::kPasted;
}

bool SelectionTransfer::stop() {
  std::lock_guard state(state_);
  // Once the paste is out, the stop is refused and the count stays untouched, so the caller learns
  // nothing was stopped.
  if (pasted_) return false;
  copied_to_.reset();
  ++stops_;
  return true;
}

}  // namespace tavro::selection
