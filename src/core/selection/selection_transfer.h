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

enum class PasteOutcome {
  kPasted,
  kTargetMoved,  // the focus or the user moved on after the copy; nothing was pasted
  kStopped,      // the run was stopped, or no copy came first; nothing was pasted
};

// The copy and paste commands of the host, and the tray's stop, share one of these.
class SelectionTransfer {
 public:
  // <clipboard> may be absent only where nothing is ever copied: every copy then fails.
  SelectionTransfer(platform::KeyInjector& injector, platform::Clipboard* clipboard, Sleep sleep)
      : injector_(injector), clipboard_(clipboard), sleep_(std::move(sleep)) {}

  // Sends Ctrl+C and notes where it went; fails unless the clipboard gets new content within
  // kCopyLimit, so that text left on the clipboard from before is never taken for the selection.
  tl::expected<void, std::string> copy();
  // Sends Ctrl+V only when the copy succeeded, no stop came since, and the same window still has
  // the focus with no key or button pressed since the copy. One paste per copy.
  tl::expected<PasteOutcome, std::string> paste();
  // Ends the run under way: no paste follows until the next copy. Any thread.
  void stop();

 private:
  platform::KeyInjector& injector_;
  platform::Clipboard* clipboard_;
  Sleep sleep_;
  // Copy and paste run on worker threads, one keystroke at a time.
  std::mutex keystrokes_;
  // Guards the two fields below, which stop() changes from the main thread.
  std::mutex state_;
  std::optional<platform::InputTarget> copied_to_;
  std::uint64_t stops_ = 0;
};

}  // namespace tavro::selection
