#pragma once

#include <string>
#include <vector>

#include "core/ports/global_shortcut.h"

// Xlib's own forward declarations, so that users of this header need not include Xlib.
typedef union _XEvent XEvent;      // NOLINT(bugprone-reserved-identifier)
typedef struct _XDisplay Display;  // NOLINT(bugprone-reserved-identifier)

namespace tavro::x11_backend {

// A key and its modifier mask, as X names them.
struct X11KeyCombo {
  unsigned long keysym = 0;
  unsigned modifiers = 0;
};

// Parses an accelerator such as "CommandOrControl+Shift+R" into its keysym and modifiers.
tl::expected<X11KeyCombo, std::string> parse_accelerator(std::string_view accelerator);

// Global shortcuts as passive key grabs on the root window of GDK's X display, taken at the first
// registration: the shortcut is built before GTK opens the display. Main thread only.
class X11GlobalShortcut final : public platform::GlobalShortcut {
 public:
  X11GlobalShortcut();
  ~X11GlobalShortcut() override;
  X11GlobalShortcut(const X11GlobalShortcut&) = delete;
  X11GlobalShortcut& operator=(const X11GlobalShortcut&) = delete;

  tl::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                    platform::ShortcutHandler handler) override;
  tl::expected<void, std::string> unregister_all() override;

  // Handles a key event of a grab; false for every other event.
  bool handle_event(const XEvent& event);

 private:
  struct Grab {
    std::string accelerator;
    unsigned keycode;
    unsigned modifiers;
    platform::ShortcutHandler handler;
    bool pressed = false;
  };
  void ungrab(const Grab& grab);
  // Takes GDK's X display and starts listening to it, once; false without an X11 display.
  bool attach();

  Display* display_ = nullptr;
  unsigned long root_ = 0;
  std::vector<Grab> grabs_;
};

}  // namespace tavro::x11_backend
