#include "platform/x11/x11_input_watch.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <glib-unix.h>
#include <poll.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tavro::x11_backend {
namespace {

constexpr std::chrono::milliseconds kPollInterval{10};
// A panel reports a click on an item as the button goes up, a few milliseconds after; a human
// click lasts well under a second from press to release, and a busy machine adds some.
constexpr std::chrono::milliseconds kClaimWindow{2000};
// Deeper than any window tree that a desktop builds; bounds the walks through one.
constexpr int kMaxWindowDepth = 32;

// The child of <window> that the pointer is over; None when there is none or <window> is gone.
Window child_under_pointer(Display* display, Window window) {
  Window root = None;
  Window child = None;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned buttons = 0;
  if (!XQueryPointer(display, window, &root, &child, &root_x, &root_y, &x, &y, &buttons)) {
    return None;
  }
  return child;
}

KeySym keysym_of(Display* display, const XIRawEvent& key) {
  return XkbKeycodeToKeysym(display, static_cast<KeyCode>(key.detail), 0, 0);
}

// The parent of <window>, or None when the server knows no such window.
Window parent_of(Display* display, Window window) {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
  if (children != nullptr) XFree(children);
  return parent;
}

}  // namespace

tl::expected<std::unique_ptr<X11InputWatch>, std::string> X11InputWatch::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return tl::unexpected(std::string("Kunne ikke forbinde til X-serveren"));
  int fixes_event_base = 0;
  int fixes_error_base = 0;
  int input_opcode = 0;
  int input_event = 0;
  int input_error = 0;
  int major = 2;
  int minor = 2;
  if (!XFixesQueryExtension(display, &fixes_event_base, &fixes_error_base)) {
    XCloseDisplay(display);
    return tl::unexpected(std::string("X-serveren understøtter ikke XFixes"));
  }
  if (!XQueryExtension(display, "XInputExtension", &input_opcode, &input_event, &input_error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    XCloseDisplay(display);
    return tl::unexpected(std::string("X-serveren understøtter ikke XInput 2.2"));
  }
  return std::unique_ptr<X11InputWatch>(new X11InputWatch(display, fixes_event_base, input_opcode));
}

X11InputWatch::X11InputWatch(Display* display, int fixes_event_base, int input_opcode)
    : display_(display), fixes_event_base_(fixes_event_base), input_opcode_(input_opcode) {
  const Window root = DefaultRootWindow(display_);
  XFixesSelectSelectionInput(display_, root, XInternAtom(display_, "CLIPBOARD", False),
                             XFixesSetSelectionOwnerNotifyMask);
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> mask{};
  XISetMask(mask.data(), XI_RawKeyPress);
  XISetMask(mask.data(), XI_RawKeyRelease);
  XISetMask(mask.data(), XI_RawButtonPress);
  XIEventMask events{XIAllMasterDevices, static_cast<int>(mask.size()), mask.data()};
  XISelectEvents(display_, root, &events, 1);
  // Tavro's own popups (the tray menu) are told apart as they are mapped.
  XSelectInput(display_, root, SubstructureNotifyMask);
  pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
  XSync(display_, False);
  // Unread events would pile up in the server between two runs: the main loop takes them in.
  source_id_ = g_unix_fd_add(
      ConnectionNumber(display_), G_IO_IN,
      [](gint, GIOCondition, gpointer self) -> gboolean {
        static_cast<X11InputWatch*>(self)->take_in_events();
        return G_SOURCE_CONTINUE;
      },
      this);
}

X11InputWatch::~X11InputWatch() {
  if (source_id_ != 0) g_source_remove(source_id_);
  XCloseDisplay(display_);
}

void X11InputWatch::take_in_events() {
  std::lock_guard lock(mutex_);
  drain();
}

void X11InputWatch::drain() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == fixes_event_base_ + XFixesSelectionNotify) {
      ++clipboard_owners_;
      continue;
    }
    XGenericEventCookie& cookie = event.xcookie;
    if (event.type != GenericEvent) {
      take_structure(&event);
      continue;
    }
    if (cookie.extension != input_opcode_ || !XGetEventData(display_, &cookie)) continue;
    if (cookie.evtype == XI_RawButtonPress) {
      take_click(cookie.data);
    } else {
      take_key(cookie.evtype, cookie.data);
    }
    XFreeEventData(display_, &cookie);
  }
}

void X11InputWatch::take_key(int type, const void* data) {
  const auto& key = *static_cast<const XIRawEvent*>(data);
  const KeySym keysym = keysym_of(display_, key);
  const auto code = static_cast<unsigned>(key.detail);
  const bool ctrl = keysym == XK_Control_L || keysym == XK_Control_R;
  const bool shift = keysym == XK_Shift_L || keysym == XK_Shift_R;
  if (type == XI_RawKeyRelease) {
    held_ctrl_.erase(code);
    held_shift_.erase(code);
    return;
  }
  if (ctrl) held_ctrl_.insert(code);
  if (shift) held_shift_.insert(code);
  // A modifier alone (Shift, Ctrl, Alt...) changes nothing in a document, and a held key repeats
  // what is already counted.
  if ((key.flags & XIKeyRepeat) != 0 || IsModifierKey(keysym)) return;
  // Tavro's own shortcut, pressed again by a user unsure whether the first press took, asks
  // Tavro; it does not touch the document.
  if (keysym == XK_r && !held_ctrl_.empty() && !held_shift_.empty()) return;
  // While Tavro's menu is open it holds the keyboard: the Esc that closes it goes nowhere else.
  if (!own_popups_.empty()) return;
  ++key_presses_;
}

void X11InputWatch::take_click(const void* data) {
  const auto& button = *static_cast<const XIRawEvent*>(data);
  // Buttons 4 to 7 are the scroll wheel: scrolling moves no cursor, so it does not count.
  if (button.detail >= 4 && button.detail <= 7) return;
  // A click on Tavro's tray icon or in its open menu (the menu holds the pointer, so a click
  // beside it only closes it) is the user looking at Tavro.
  if (!own_popups_.empty() || pointer_on_own_window()) return;
  ++clicks_;
  unread_click_ = std::chrono::steady_clock::now();
}

void X11InputWatch::take_structure(const void* data) {
  const auto& event = *static_cast<const XEvent*>(data);
  if (event.type == MapNotify) {
    if (event.xmap.override_redirect && is_own(event.xmap.window)) {
      own_popups_.insert(event.xmap.window);
    }
  } else if (event.type == UnmapNotify) {
    own_popups_.erase(event.xunmap.window);
  } else if (event.type == DestroyNotify) {
    own_popups_.erase(event.xdestroywindow.window);
  }
}

bool X11InputWatch::is_own(unsigned long window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // A window gone meanwhile fails here (GDK passes over errors on connections it did not open).
  if (XGetWindowProperty(display_, window, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) != Success) {
    return false;
  }
  bool own = false;
  if (data != nullptr) {
    // Xlib hands 32-bit properties over as longs.
    own = format == 32 && count == 1 &&
          *reinterpret_cast<const unsigned long*>(data) == static_cast<unsigned long>(getpid());
    XFree(data);
  }
  return own;
}

bool X11InputWatch::pointer_on_own_window() {
  Window window = DefaultRootWindow(display_);
  for (int depth = 0; depth < kMaxWindowDepth; ++depth) {
    const Window child = child_under_pointer(display_, window);
    if (child == None) return false;
    if (is_own(child)) return true;
    window = child;
  }
  return false;
}

// The top is the root's child that holds <window> (a window manager's frame, or the
// application's own window without one). An application moves its focus among its own windows
// (GTK 3.24.49 hands it from its toplevel to a child of it as it takes the focus) while it stays
// the window that the keys go to.
X11InputWatch::Ancestry X11InputWatch::ancestry_of(unsigned long window) {
  const Window root = DefaultRootWindow(display_);
  bool own = false;
  for (int depth = 0; depth < kMaxWindowDepth && window != None && window != root; ++depth) {
    own = own || is_own(window);
    const Window parent = parent_of(display_, window);
    if (parent == root || parent == None) break;
    window = parent;
  }
  return {.top = window, .own = own};
}

void X11InputWatch::catch_up() {
  XSync(display_, False);
  drain();
}

platform::ClipboardMark X11InputWatch::clipboard_mark() {
  std::lock_guard lock(mutex_);
  catch_up();
  return clipboard_owners_;
}

bool X11InputWatch::wait_for_clipboard_change(platform::ClipboardMark mark,
                                              std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      catch_up();
      if (clipboard_owners_ > mark) return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // Woken by the owner's event as it arrives rather than at the next tick. The main loop may
    // take that event off the connection first; the interval then bounds the wait as before.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    pollfd connection{.fd = ConnectionNumber(display_), .events = POLLIN, .revents = 0};
    static_cast<void>(
        poll(&connection, 1, static_cast<int>(std::min(left, kPollInterval).count())));
  }
}

bool X11InputWatch::claim_latest_click() {
  std::lock_guard lock(mutex_);
  // The panel saw the press before it reported it, so the round trip brings the press in.
  catch_up();
  const auto counted = std::exchange(unread_click_, std::nullopt);
  if (!counted || std::chrono::steady_clock::now() - *counted > kClaimWindow) return false;
  --clicks_;
  return true;
}

platform::InputTarget X11InputWatch::target() {
  std::lock_guard lock(mutex_);
  catch_up();
  unread_click_.reset();
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  // Without a window manager the focus may follow the pointer: then the window under it counts.
  if (focus == PointerRoot || focus == None) {
    focus = child_under_pointer(display_, DefaultRootWindow(display_));
  }
  const Ancestry ancestry = ancestry_of(focus);
  return {.window = ancestry.top,
          .key_presses = key_presses_,
          .clicks = clicks_,
          .tavro_window = ancestry.own};
}

}  // namespace tavro::x11_backend
