#pragma once
// The copy and the paste of one correction, and what must hold between them: the copy counts only
// when the clipboard got new content from it, and the paste goes only where the copy came from.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "core/ports/clipboard.h"
#include "core/ports/key_injector.h"
#include "core/selection/send_ctrl_key.h"

namespace tavro::selection {

// How long the copied application gets to put the selection on the clipboard after Ctrl+C.
inline constexpr std::chrono::milliseconds kCopyLimit{1000};

enum class CopyOutcome {
  kCopied,
  kNothingNew,   // the clipboard got nothing new within kCopyLimit: nothing was selected
  kTavroWindow,  // the focus is in Tavro's own window: nothing was sent
  kStopped,      // the run was stopped before Ctrl+C went out
};

enum class PasteOutcome {
  kPasted,
  kFocusMoved,  // another window has the focus since the copy; nothing was pasted
  kKeyPressed,  // a key was pressed since the copy; nothing was pasted
  kClicked,     // a mouse button was pressed since the copy; nothing was pasted
  kStopped,     // the run was stopped, or no copy came first; nothing was pasted
};

// The copy and paste commands of the host, and the tray's stop, share one of these.
class SelectionTransfer {
 public:
  // <clipboard> may be absent only where nothing is ever copied: every copy then fails.
  SelectionTransfer(platform::KeyInjector& injector, platform::Clipboard* clipboard, Sleep sleep)
      : injector_(injector), clipboard_(clipboard), sleep_(std::move(sleep)) {}

  // A run begins: a stop from now on belongs to it, until its paste has gone out. Any thread.
  void begin_run();
  // Sends Ctrl+C and notes where it went; kCopied only when the clipboard got new content within
  // kCopyLimit, so that text left on the clipboard from before is never taken for the selection.
  tl::expected<CopyOutcome, std::string> copy();
  // Sends Ctrl+V only when the copy succeeded, no stop came since (every wait on the way ends at a
  // stop, and the keystroke goes out only while none has come), and the same window still has
  // the focus with no key or button pressed since the copy. One paste per copy.
  tl::expected<PasteOutcome, std::string> paste();
  // Ends the run under way unless its paste has gone out already: answers whether it stopped
  // anything. No paste follows a stop until the next copy. Any thread.
  bool stop();

 private:
  // Whether a stop came after <stops_before>; the caller holds state_.
  bool stopped_since(std::uint64_t stops_before) const { return stops_ != stops_before; }
  // A reader of the stop count for the waits of one keystroke.
  platform::StopRequested stop_after(std::uint64_t stops_before);

  platform::KeyInjector& injector_;
  platform::Clipboard* clipboard_;
  Sleep sleep_;
  // Copy and paste run on worker threads, one keystroke at a time.
  std::mutex keystrokes_;
  // Guards the fields below, which stop() changes from the main thread. The paste's chord goes
  // out under it, so that a stop comes either before the chord (and nothing goes out) or after.
  mutable std::mutex state_;
  std::optional<platform::InputTarget> copied_to_;
  std::uint64_t stops_ = 0;
  bool pasted_ = false;
};

}  // namespace tavro::selection
