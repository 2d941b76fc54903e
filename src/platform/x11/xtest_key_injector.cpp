#include "platform/x11/xtest_key_injector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

namespace tavro::x11_backend {
namespace {

// Long enough for a user to let go of the shortcut, short enough that a key held on purpose
// does not freeze the main loop.
constexpr std::chrono::milliseconds kReleaseWaitLimit{1000};
constexpr std::chrono::milliseconds kReleasePollInterval{5};

// The X keys that stand for one virtual key: Shift and Ctrl mean either side, the left key
// first. A press uses the first; a release releases them all, so that a Right Shift or Right Ctrl
// that the user still holds does not turn the injected Ctrl+C into Ctrl+Shift+C.
std::vector<KeySym> keysyms_for(std::uint16_t virtual_key) {
  switch (virtual_key) {
    case platform::kVirtualKeyShift:
      return {XK_Shift_L, XK_Shift_R};
    case platform::kVirtualKeyControl:
      return {XK_Control_L, XK_Control_R};
    default:
      break;
  }
  // Letter keys share their code with the upper-case ASCII letter; X names the key by the
  // lower-case keysym, the one it produces without Shift.
  if (virtual_key >= 'A' && virtual_key <= 'Z') return {KeySym(XK_a + (virtual_key - 'A'))};
  return {};
}

bool any_key_down(Display* display, std::span<const KeyCode> codes) {
  std::array<char, 32> keymap{};
  XQueryKeymap(display, keymap.data());
  for (const KeyCode code : codes) {
    if (code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0) return true;
  }
  return false;
}

}  // namespace

tl::expected<std::unique_ptr<XTestKeyInjector>, std::string> XTestKeyInjector::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return tl::unexpected(std::string("Kunne ikke forbinde til X-serveren"));
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(display);
    return tl::unexpected(std::string("X-serveren understøtter ikke XTest"));
  }
  auto watch = X11InputWatch::open();
  if (!watch) {
    XCloseDisplay(display);
    return tl::unexpected(watch.error());
  }
  return std::unique_ptr<XTestKeyInjector>(new XTestKeyInjector(display, std::move(*watch)));
}

XTestKeyInjector::~XTestKeyInjector() {
  XCloseDisplay(display_);
}

unsigned XTestKeyInjector::submit(std::span<const platform::KeyRecord> records) {
  // While the shortcut's R is down, its grab takes every key event, ours included: the focused
  // window would see none of them, so none counts as inserted. Reporting that keeps a copy that
  // never happened from passing for one (the page would then correct stale clipboard text).
  const KeyCode shortcut_letter = XKeysymToKeycode(display_, XK_r);
  if (any_key_down(display_, std::span(&shortcut_letter, 1))) return 0;

  // Resolve every key before sending any, so that an unmappable key never leaves Ctrl pressed.
  // A keyboard map without a right-hand key simply has none to release.
  std::vector<std::vector<KeyCode>> codes;
  codes.reserve(records.size());
  for (const auto& record : records) {
    const bool press = (record.flags & platform::kKeyUp) == 0;
    std::vector<KeyCode> keys;
    for (const KeySym keysym : keysyms_for(record.virtual_key)) {
      const KeyCode code = XKeysymToKeycode(display_, keysym);
      if (code == 0) continue;
      keys.push_back(code);
      if (press) break;
    }
    if (keys.empty()) return 0;
    codes.push_back(std::move(keys));
  }
  // A record counts as inserted once the server took every event it stands for.
  unsigned sent = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Bool press = (records[i].flags & platform::kKeyUp) ? False : True;
    const bool taken = std::ranges::all_of(codes[i], [&](KeyCode code) {
      return XTestFakeKeyEvent(display_, code, press, CurrentTime);
    });
    if (!taken) break;
    ++sent;
  }
  // XTest answers nothing per event; the round trip makes sure the server has processed every
  // request before the caller moves on (or sleeps), so the events land in the order given.
  XSync(display_, False);
  return sent;
}

platform::ModifierRelease XTestKeyInjector::await_shortcut_release(
    const platform::StopRequested& stopped) {
  // While the shortcut's R is down, the keyboard is grabbed by whoever registered the shortcut,
  // so injected keys would go there instead of to the focused window.
  const std::array<KeyCode, 4> modifiers = {
      XKeysymToKeycode(display_, XK_Control_L), XKeysymToKeycode(display_, XK_Control_R),
      XKeysymToKeycode(display_, XK_Shift_L), XKeysymToKeycode(display_, XK_Shift_R)};
  const std::array<KeyCode, 5> shortcut_keys = {modifiers[0], modifiers[1], modifiers[2],
                                                modifiers[3], XKeysymToKeycode(display_, XK_r)};
  const auto deadline = std::chrono::steady_clock::now() + kReleaseWaitLimit;
  while (any_key_down(display_, shortcut_keys) && std::chrono::steady_clock::now() < deadline &&
         !stopped()) {
    std::this_thread::sleep_for(kReleasePollInterval);
  }
  // The server knows the keyboard: only a modifier that is really down needs releasing.
  return any_key_down(display_, modifiers) ? platform::ModifierRelease::kSettle
                                           : platform::ModifierRelease::kNotNeeded;
}

}  // namespace tavro::x11_backend
