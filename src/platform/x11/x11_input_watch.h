#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <tl/expected.hpp>

#include "core/ports/clipboard.h"
#include "core/ports/key_injector.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for Display

namespace tavro::x11_backend {

// Counts, on an X connection of its own, each new owner of the CLIPBOARD selection (XFixes) and
// every key and button press of any device (XInput 2 raw events, which no grab or focus hides),
// leaving out modifiers alone, repeats, the scroll wheel, and what the user does with Tavro
// itself: a press of its shortcut Ctrl+Shift+R, a click on one of its windows (the tray icon),
// and any press while one of its popups (the tray menu) is open. A click on Tavro's item in a
// StatusNotifier panel lands in the panel's window; the panel's report of it takes it back.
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
  // The window that has the keyboard focus now, whether it is Tavro's own, and the presses
  // counted so far.
  platform::InputTarget target();
  // The panel has reported that the user clicked Tavro's item or used its menu: the latest click
  // was on Tavro's own, and no longer counts, if it came at most two seconds ago and no target()
  // has been read since it was counted (a click before the copy's target was never counted against
  // it). Answers whether a click was taken back.
  bool claim_latest_click();
  // Counts the events that have arrived; the main loop calls it whenever the connection has some.
  void take_in_events();

 private:
  X11InputWatch(_XDisplay* display, int fixes_event_base, int input_opcode);
  // Counts every event that has arrived; the caller holds mutex_.
  void drain();
  // The round trip, then drain(); the caller holds mutex_.
  void catch_up();
  // Counts one raw key event; the caller holds mutex_.
  void take_key(int type, const void* raw);
  // Counts one raw button press; the caller holds mutex_.
  void take_click(const void* raw);
  // Notes a top-level window mapped, unmapped or gone; the caller holds mutex_.
  void take_structure(const void* event);
  // Whether <window> belongs to this process (GDK marks every top-level and popup with the
  // process id).
  bool is_own(unsigned long window);
  // Whether the pointer is over one of this process's windows, however deep.
  bool pointer_on_own_window();
  // The window at the top of <window>'s tree, and whether <window> or one of its ancestors
  // belongs to this process, from one walk up the tree.
  struct Ancestry {
    unsigned long top;
    bool own;
  };
  Ancestry ancestry_of(unsigned long window);

  _XDisplay* display_;
  int fixes_event_base_;
  int input_opcode_;
  unsigned source_id_ = 0;
  std::mutex mutex_;
  unsigned long pid_atom_ = 0;
  platform::ClipboardMark clipboard_owners_ = 0;
  std::uint64_t key_presses_ = 0;
  std::uint64_t clicks_ = 0;
  // When the latest click was counted, until a target() is read or the click is claimed.
  std::optional<std::chrono::steady_clock::time_point> unread_click_;
  std::set<unsigned> held_ctrl_;        // key codes of the Ctrl keys down now
  std::set<unsigned> held_shift_;       // key codes of the Shift keys down now
  std::set<unsigned long> own_popups_;  // this process's popups that are mapped now
};

}  // namespace tavro::x11_backend
