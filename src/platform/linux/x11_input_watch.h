#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <tl/expected.hpp>

#include "core/ports/clipboard.h"
#include "core/ports/key_injector.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for Display

namespace tavro::linux_backend {

// Counts, on an X connection of its own, each new owner of the CLIPBOARD selection (XFixes) and
// every key and button press of any device (XInput 2 raw events, which no grab or focus hides),
// leaving out modifiers alone, repeats and the scroll wheel.
// The main loop drains the events as they come; each query first makes a round trip, so that it
// sees every event that the server had sent before it. Safe from any thread.
class X11InputWatch {
 public:
  // Connects to $DISPLAY; fails when no X server answers or it lacks XFixes or XInput 2.2.
  static tl::expected<std::unique_ptr<X11InputWatch>, std::string> open();
  ~X11InputWatch();
  X11InputWatch(const X11InputWatch&) = delete;
  X11InputWatch& operator=(const X11InputWatch&) = delete;

  // How many times the CLIPBOARD has had its owner set so far.
  platform::ClipboardMark clipboard_mark();
  // Waits at most <limit> for a CLIPBOARD owner set after <mark>; true once there is one.
  bool wait_for_clipboard_change(platform::ClipboardMark mark, std::chrono::milliseconds limit);
  // The window that has the keyboard focus now, with the presses counted so far.
  platform::InputTarget target();
  // Counts the events that have arrived; the main loop calls it whenever the connection has some.
  void take_in_events();

 private:
  X11InputWatch(_XDisplay* display, int fixes_event_base, int input_opcode);
  // Counts every event that has arrived; the caller holds mutex_.
  void drain();
  // The round trip, then drain(); the caller holds mutex_.
  void catch_up();

  _XDisplay* display_;
  int fixes_event_base_;
  int input_opcode_;
  unsigned source_id_ = 0;
  std::mutex mutex_;
  platform::ClipboardMark clipboard_owners_ = 0;
  std::uint64_t presses_ = 0;
};

}  // namespace tavro::linux_backend
