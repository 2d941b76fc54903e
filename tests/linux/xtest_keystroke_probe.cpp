// Runs the copy or paste keystroke with the real XTest injector, for the backend test script.
//   xtest_keystroke_probe copy|paste [--grab-shortcut]
// With --grab-shortcut it first grabs Ctrl+Shift+R on a connection of its own, as the shortcut
// service does, prints "grabbed", and injects only once it sees R pressed: the situation of a
// real correction, where the keystroke starts while the user may still hold the shortcut.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "core/selection/send_ctrl_key.h"
#include "platform/x11/xtest_key_injector.h"

namespace {

using namespace std::chrono_literals;

bool key_down(Display* display, KeyCode code) {
  char keymap[32] = {};
  XQueryKeymap(display, keymap);
  return (keymap[code / 8] & (1 << (code % 8))) != 0;
}

// Grabs the shortcut like the shortcut service does and waits until it is pressed.
bool grab_shortcut_and_wait_for_press(Display* display) {
  const KeyCode r = XKeysymToKeycode(display, XK_r);
  const Window root = DefaultRootWindow(display);
  for (const unsigned locks :
       {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
    XGrabKey(display, r, ControlMask | ShiftMask | locks, root, True, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  std::cout << "grabbed" << std::endl;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!key_down(display, r)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "copy") != 0 && std::strcmp(argv[1], "paste") != 0)) {
    std::cerr << "usage: xtest_keystroke_probe copy|paste [--grab-shortcut]\n";
    return 2;
  }
  const bool copy = std::strcmp(argv[1], "copy") == 0;
  const bool grab = argc > 2 && std::strcmp(argv[2], "--grab-shortcut") == 0;

  Display* shortcut_display = nullptr;
  if (grab) {
    shortcut_display = XOpenDisplay(nullptr);
    if (shortcut_display == nullptr || !grab_shortcut_and_wait_for_press(shortcut_display)) {
      std::cerr << "the shortcut was never pressed\n";
      return 1;
    }
  }

  auto injector = tavro::x11_backend::XTestKeyInjector::open();
  if (!injector) {
    std::cerr << injector.error() << '\n';
    return 1;
  }
  const auto started = std::chrono::steady_clock::now();
  const auto lead = tavro::selection::prepare_ctrl_key(
      **injector, [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); },
      [] { return false; });
  const auto sent = tavro::selection::send_chord(
      **injector, lead, copy ? tavro::platform::kVirtualKeyC : tavro::platform::kVirtualKeyV);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  std::cerr << argv[1] << " took " << elapsed.count() << " ms\n";
  if (shortcut_display != nullptr) XCloseDisplay(shortcut_display);
  if (!sent) {
    std::cerr << sent.error() << '\n';
    return 1;
  }
  return 0;
}
