#include "platform/linux/x11_input_watch.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <glib-unix.h>
#include <poll.h>

#include <algorithm>
#include <array>

namespace tavro::linux_backend {
namespace {

constexpr std::chrono::milliseconds kPollInterval{10};

// Buttons 4 to 7 are the scroll wheel: scrolling moves no cursor, so it does not count.
bool is_scroll_button(int button) {
  return button >= 4 && button <= 7;
}

// A modifier alone (Shift, Ctrl, Alt...) changes nothing in a document, whereas a held key repeats
// what is already counted.
bool moves_nothing(Display* display, const XIRawEvent& key) {
  if ((key.flags & XIKeyRepeat) != 0) return true;
  const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(key.detail), 0, 0);
  return IsModifierKey(keysym);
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
  XISetMask(mask.data(), XI_RawButtonPress);
  XIEventMask events{XIAllMasterDevices, static_cast<int>(mask.size()), mask.data()};
  XISelectEvents(display_, root, &events, 1);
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
    if (event.type != GenericEvent || cookie.extension != input_opcode_ ||
        !XGetEventData(display_, &cookie)) {
      continue;
    }
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    if ((cookie.evtype == XI_RawKeyPress && !moves_nothing(display_, *raw)) ||
        (cookie.evtype == XI_RawButtonPress && !is_scroll_button(raw->detail))) {
      ++presses_;
    }
    XFreeEventData(display_, &cookie);
  }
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

platform::InputTarget X11InputWatch::target() {
  std::lock_guard lock(mutex_);
  catch_up();
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  // Without a window manager the focus may follow the pointer: then the window under it counts.
  if (focus == PointerRoot || focus == None) {
    Window root = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned buttons = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &root_x, &root_y, &x, &y,
                  &buttons);
    focus = child;
  }
  return {.window = focus, .presses = presses_};
}

}  // namespace tavro::linux_backend
