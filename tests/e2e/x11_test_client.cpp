// Two X clients that the whole-program tests need and no packaged tool provides:
//   x11_test_client frozen-copy TITLE   a window that, on Ctrl+C, takes the CLIPBOARD and then
//                                       stops itself (SIGSTOP) before it can hand anything over
//   x11_test_client grab-shortcut       grabs Ctrl+Shift+R on the root window: exits 0 when the
//   grab
//                                       succeeded, 3 when another client holds it
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int grab_error = 0;

int note_error(Display*, XErrorEvent* error) {
  grab_error = error->error_code;
  return 0;
}

int grab_shortcut(Display* display) {
  XSetErrorHandler(note_error);
  XGrabKey(display, XKeysymToKeycode(display, XK_r), ControlMask | ShiftMask,
           DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (grab_error == BadAccess) {
    std::puts("held by another client");
    return 3;
  }
  if (grab_error != 0) {
    std::printf("X error %d\n", grab_error);
    return 1;
  }
  std::puts("grabbed");
  return 0;
}

int frozen_copy(Display* display, const char* title) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 100, 0,
                                            0, WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, window, title);
  XSelectInput(display, window, KeyPressMask);
  XMapWindow(display, window);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != KeyPress || (event.xkey.state & ControlMask) == 0) continue;
    if (XLookupKeysym(&event.xkey, 0) != XK_c) continue;
    XSetSelectionOwner(display, clipboard, window, event.xkey.time);
    XSync(display, False);
    std::puts("copied, now frozen");
    std::fflush(stdout);
    raise(SIGSTOP);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!(mode == "grab-shortcut" && argc == 2) && !(mode == "frozen-copy" && argc == 3)) {
    std::fputs("usage: x11_test_client frozen-copy TITLE | grab-shortcut\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("no X display\n", stderr);
    return 2;
  }
  return mode == "grab-shortcut" ? grab_shortcut(display) : frozen_copy(display, argv[2]);
}
