// The keystroke routine's held-modifier path with a pause of the caller's choosing, for
// bench/modifier_release_pause.sh. It stays running; for every line "PAUSE_MS" read on stdin it
// checks that Shift or Ctrl is down (the script holds them), then releases them, sleeps PAUSE_MS
// in place of the settle time and injects Ctrl+C, through the same XTest injector and routine
// that Tavro uses. The line "held" sends Ctrl+C without releasing anything: the control that
// shows what the application makes of the chord with the keys still down. It answers "sent",
// "not-held" (nothing to release: the try measures nothing) or "error TEXT".
//   usage: modifier_release_probe   (inside an X session)
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/selection/send_ctrl_key.h"
#include "platform/x11/xtest_key_injector.h"

namespace {

// The real injector, except that it reports the modifiers as still down without the second-long
// wait for a release that this bench never makes.
class HeldModifiers final : public tavro::platform::KeyInjector {
 public:
  explicit HeldModifiers(tavro::platform::KeyInjector& real) : real_(real) {}
  unsigned submit(std::span<const tavro::platform::KeyRecord> records) override {
    return real_.submit(records);
  }
  const char* platform_name() const override { return real_.platform_name(); }
  tavro::platform::ModifierRelease await_shortcut_release(
      const tavro::platform::StopRequested&) override {
    return tavro::platform::ModifierRelease::kSettle;
  }
  tavro::platform::InputTarget current_target() override { return real_.current_target(); }

 private:
  tavro::platform::KeyInjector& real_;
};

bool modifier_down(Display* display) {
  std::array<char, 32> keymap{};
  XQueryKeymap(display, keymap.data());
  for (const KeySym keysym : {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R}) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0) return true;
  }
  return false;
}

}  // namespace

int main() {
  auto injector = tavro::x11_backend::XTestKeyInjector::open();
  if (!injector) {
    std::cerr << "no injector: " << injector.error() << '\n';
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::cerr << "no X display\n";
    return 1;
  }
  HeldModifiers held(**injector);
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    if (!modifier_down(display)) {
      std::cout << "not-held" << std::endl;
      continue;
    }
    std::vector<tavro::platform::KeyRecord> lead;
    if (line != "held") {
      const std::chrono::milliseconds pause{std::stoi(line)};
      // The pause under test stands in for the settle time that the routine asks for.
      lead = tavro::selection::prepare_ctrl_key(
          held, [pause](std::chrono::milliseconds) { std::this_thread::sleep_for(pause); },
          [] { return false; });
    }
    const auto sent = tavro::selection::send_chord(held, lead, tavro::platform::kVirtualKeyC);
    std::cout << (sent ? std::string("sent") : "error " + sent.error()) << std::endl;
  }
  XCloseDisplay(display);
  return 0;
}
