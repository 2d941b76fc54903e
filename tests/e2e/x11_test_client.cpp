// Two X clients that the whole-program tests need and no packaged tool provides:
//   x11_test_client frozen-copy TITLE   a window that, on Ctrl+C, takes the CLIPBOARD and then
//                                       stops itself (SIGSTOP) before it can hand anything over
//   x11_test_client grab-shortcut       grabs Ctrl+Shift+R on the root window: exits 0 when the
//   grab
//                                       succeeded, 3 when another client holds it
//   x11_test_client slow-text TITLE TEXT COPY_MS PASTE_MS
//                                       a window whose whole TEXT is selected, as a slow program's
//                                       is: on Ctrl+C it takes the CLIPBOARD only COPY_MS later; on
//                                       Ctrl+V it asks for the CLIPBOARD only PASTE_MS later, and
//                                       then holds what it got. Prints "text: TEXT" at the start
//                                       and after every paste.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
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

void print_text(const std::string& text) {
  std::printf("text: %s\n", text.c_str());
  std::fflush(stdout);
}

// Hands <text> to whoever asked for the CLIPBOARD, as UTF8_STRING (or the list of targets).
void serve(Display* display, const XSelectionRequestEvent& request, const std::string& text) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom targets = XInternAtom(display, "TARGETS", False);
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = request.property == None ? request.target : request.property;
  if (request.target == targets) {
    const Atom offered[] = {targets, utf8};
    XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 2);
  } else if (request.target == utf8 || request.target == XA_STRING) {
    XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  } else {
    reply.property = None;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display);
}

int slow_text(Display* display, const char* title, std::string text, int copy_ms, int paste_ms) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 100, 0,
                                            0, WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, window, title);
  XSelectInput(display, window, KeyPressMask | PropertyChangeMask);
  XMapWindow(display, window);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom pasted = XInternAtom(display, "TAVRO_TEST_PASTE", False);
  std::string copied;  // what this window put on the clipboard
  print_text(text);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionRequest) {
      serve(display, event.xselectionrequest, copied);
    } else if (event.type == SelectionNotify && event.xselection.property != None) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, window, pasted, 0, 1 << 20, True, AnyPropertyType, &type,
                             &format, &count, &after, &data) == Success &&
          data != nullptr) {
        text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
        print_text(text);
      }
    } else if (event.type == KeyPress && (event.xkey.state & ControlMask) != 0) {
      const KeySym key = XLookupKeysym(&event.xkey, 0);
      // A slow program: it does nothing else meanwhile.
      if (key == XK_c) {
        usleep(static_cast<useconds_t>(copy_ms) * 1000);
        copied = text;
        XSetSelectionOwner(display, clipboard, window, event.xkey.time);
        XFlush(display);
      } else if (key == XK_v) {
        usleep(static_cast<useconds_t>(paste_ms) * 1000);
        XConvertSelection(display, clipboard, utf8, pasted, window, event.xkey.time);
        XFlush(display);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!(mode == "grab-shortcut" && argc == 2) && !(mode == "frozen-copy" && argc == 3) &&
      !(mode == "slow-text" && argc == 6)) {
    std::fputs(
        "usage: x11_test_client frozen-copy TITLE | grab-shortcut"
        " | slow-text TITLE TEXT COPY_MS PASTE_MS\n",
        stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("no X display\n", stderr);
    return 2;
  }
  if (mode == "slow-text") {
    return slow_text(display, argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  }
  return mode == "grab-shortcut" ? grab_shortcut(display) : frozen_copy(display, argv[2]);
}
