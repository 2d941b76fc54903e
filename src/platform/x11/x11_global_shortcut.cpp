#include "platform/x11/x11_global_shortcut.h"

#include <algorithm>
#include <cctype>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "core/diagnostics/timing_trace.h"

namespace tavro::x11_backend {
namespace {

// A grab must hold whether Caps Lock or Num Lock (Mod2) is on, so each one is made four times.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kMatchedModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

std::string lower(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// The moment an X event happened on this machine's monotonic clock. A local X server stamps its
// events with that clock's milliseconds, cut to 32 bits; the cut is undone against the time now.
std::chrono::steady_clock::time_point local_event_time(Time server_time) {
  const auto now = std::chrono::steady_clock::now();
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::uint32_t age =
      static_cast<std::uint32_t>(now_ms) - static_cast<std::uint32_t>(server_time);
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_ms - age));
}

GdkFilterReturn filter_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<X11GlobalShortcut*>(data);
  return self->handle_event(*static_cast<XEvent*>(xevent)) ? GDK_FILTER_REMOVE
                                                           : GDK_FILTER_CONTINUE;
}

}  // namespace

tl::expected<X11KeyCombo, std::string> parse_accelerator(std::string_view accelerator) {
  X11KeyCombo combo;
  std::string_view rest = accelerator;
  while (!rest.empty()) {
    const auto plus = rest.find('+', 1);  // "Ctrl++" names the plus key
    const std::string_view token = rest.substr(0, plus);
    rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
    const std::string name = lower(token);
    if (name == "commandorcontrol" || name == "cmdorctrl" || name == "control" || name == "ctrl") {
      combo.modifiers |= ControlMask;
    } else if (name == "shift") {
      combo.modifiers |= ShiftMask;
    } else if (name == "alt" || name == "option") {
      combo.modifiers |= Mod1Mask;
    } else if (name == "super" || name == "meta" || name == "command" || name == "cmd") {
      combo.modifiers |= Mod4Mask;
    } else if (combo.keysym != 0 || !rest.empty()) {
      return tl::unexpected("unsupported accelerator " + std::string(accelerator) +
                            ": one key must come last, after the modifiers");
    } else {
      // Letters grab by their lower-case keysym; names such as "Space" are tried as written
      // and then in lower case.
      const std::string key = token.size() == 1 ? lower(token) : std::string(token);
      KeySym keysym = key == "+" ? XK_plus : XStringToKeysym(key.c_str());
      if (keysym == NoSymbol) keysym = XStringToKeysym(lower(key).c_str());
      if (keysym == NoSymbol) {
        return tl::unexpected("unsupported accelerator " + std::string(accelerator) +
                              ": unknown key " + std::string(token));
      }
      combo.keysym = keysym;
    }
  }
  if (combo.keysym == 0) {
    return tl::unexpected("unsupported accelerator " + std::string(accelerator) + ": no key");
  }
  return combo;
}

X11GlobalShortcut::X11GlobalShortcut() = default;

bool X11GlobalShortcut::attach() {
  if (display_ != nullptr) return true;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  display_ = gdk_x11_display_get_xdisplay(display);
  root_ = DefaultRootWindow(display_);
  // Without this a held key sends Release+Press pairs, and the page would start a run per repeat.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display_, True, &supported);
  gdk_window_add_filter(nullptr, filter_event, this);
  return true;
}

X11GlobalShortcut::~X11GlobalShortcut() {
  if (display_ == nullptr) return;
  gdk_window_remove_filter(nullptr, filter_event, this);
  (void)unregister_all();
}

tl::expected<void, std::string> X11GlobalShortcut::register_shortcut(
    std::string_view accelerator, platform::ShortcutHandler handler) {
  if (!attach()) {
    return tl::unexpected(std::string("global shortcuts need an X11 display"));
  }
  auto combo = parse_accelerator(accelerator);
  if (!combo) return tl::unexpected(combo.error());
  const unsigned keycode = XKeysymToKeycode(display_, combo->keysym);
  if (keycode == 0) {
    return tl::unexpected("the key of " + std::string(accelerator) + " is not on this keyboard");
  }
  for (auto& grab : grabs_) {
    if (grab.keycode == keycode && grab.modifiers == combo->modifiers) {
      grab.handler = std::move(handler);  // the page registering again replaces its handler
      return {};
    }
  }
  Grab grab{std::string(accelerator), keycode, combo->modifiers, std::move(handler)};
  // Another client's grab of the same combination answers BadAccess, asynchronously: the trap
  // syncs with the server before it reports.
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  for (unsigned variant : kLockVariants) {
    XGrabKey(display_, static_cast<int>(keycode), grab.modifiers | variant, root_, False,
             GrabModeAsync, GrabModeAsync);
  }
  const int error = gdk_x11_display_error_trap_pop(display);
  if (error != 0) {
    ungrab(grab);
    if (error == BadAccess) {
      return tl::unexpected("the shortcut " + std::string(accelerator) +
                            " is already registered by another program");
    }
    return tl::unexpected("could not register the shortcut " + std::string(accelerator) +
                          ": X error " + std::to_string(error));
  }
  grabs_.push_back(std::move(grab));
  return {};
}

tl::expected<void, std::string> X11GlobalShortcut::unregister_all() {
  for (const auto& grab : grabs_) ungrab(grab);
  grabs_.clear();
  return {};
}

void X11GlobalShortcut::ungrab(const Grab& grab) {
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  for (unsigned variant : kLockVariants) {
    XUngrabKey(display_, static_cast<int>(grab.keycode), grab.modifiers | variant, root_);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

bool X11GlobalShortcut::handle_event(const XEvent& event) {
  if (event.type != KeyPress && event.type != KeyRelease) return false;
  const XKeyEvent& key = event.xkey;
  for (auto& grab : grabs_) {
    if (grab.keycode != key.keycode) continue;
    if (event.type == KeyPress) {
      if ((key.state & kMatchedModifiers) != grab.modifiers || grab.pressed) continue;
      grab.pressed = true;
      if constexpr (diagnostics::kTimingTrace) {
        diagnostics::trace_at(local_event_time(key.time), "key-event", grab.accelerator);
        diagnostics::trace("key-seen", grab.accelerator);
      }
      grab.handler(grab.accelerator, platform::ShortcutState::kPressed);
      return true;
    }
    // The modifiers may already be up when the key itself is released.
    if (!grab.pressed) continue;
    grab.pressed = false;
    grab.handler(grab.accelerator, platform::ShortcutState::kReleased);
    return true;
  }
  return false;
}

}  // namespace tavro::x11_backend
