// A keyboard for the whole-program test under a headless KWin: KWin's fake-input protocol feeds
// keys into KWin's own input path, so a chord reaches the desktop's shortcut service as a real
// keyboard's would (a virtual keyboard is not offered to clients on KDE). KWin lets a program use
// the protocol only when a desktop file names it; the test writes that file. Each line on standard
// input names keys to press together, for example "ctrl+shift+r".
#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

namespace {

struct Globals {
  org_kde_kwin_fake_input* fake_input = nullptr;
};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
  // keyboard_key came with version 4.
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    static_cast<Globals*>(data)->fake_input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener = {on_global, on_global_remove};

std::optional<std::uint32_t> evdev_key(const std::string& name) {
  if (name == "ctrl") return KEY_LEFTCTRL;
  if (name == "shift") return KEY_LEFTSHIFT;
  if (name == "r") return KEY_R;
  if (name == "a") return KEY_A;
  if (name == "t") return KEY_T;
  if (name == "c") return KEY_C;
  if (name == "v") return KEY_V;
  return std::nullopt;
}

std::optional<std::vector<std::uint32_t>> chord(const std::string& line) {
  std::vector<std::uint32_t> keys;
  for (std::size_t start = 0;;) {
    const std::size_t plus = line.find('+', start);
    const auto key = evdev_key(line.substr(start, plus - start));
    if (!key) return std::nullopt;
    keys.push_back(*key);
    if (plus == std::string::npos) return keys;
    start = plus + 1;
  }
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::cerr << "no Wayland display\n";
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &globals);
  wl_display_roundtrip(display);
  if (globals.fake_input == nullptr) {
    std::cerr << "KWin offers no org_kde_kwin_fake_input (version 4) to this program: is it named "
                 "in a desktop file with X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input?\n";
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(globals.fake_input, "Tavro test keyboard",
                                       "presses keys for the whole-program test");
  if (wl_display_roundtrip(display) < 0) {
    std::cerr << "the compositor closed the connection\n";
    return 1;
  }
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    const auto keys = chord(line);
    if (!keys) {
      std::cout << "unknown " << line << std::endl;
      continue;
    }
    // Pressed in order, released in reverse, as a person types a chord.
    for (const auto key : *keys) {
      org_kde_kwin_fake_input_keyboard_key(globals.fake_input, key, WL_KEYBOARD_KEY_STATE_PRESSED);
    }
    for (auto it = keys->rbegin(); it != keys->rend(); ++it) {
      org_kde_kwin_fake_input_keyboard_key(globals.fake_input, *it, WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    const bool sent = wl_display_roundtrip(display) >= 0;
    std::cout << (sent ? "sent " : "failed ") << line << std::endl;
  }
  wl_display_disconnect(display);
  return 0;
}
