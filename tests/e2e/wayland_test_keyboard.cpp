// A resident virtual keyboard for the whole-program test under sway. A headless seat has no
// keyboard, and GTK ignores keys from one that appears and vanishes; this one stays for the whole
// test. Each line on standard input names keys to press together, for example "ctrl+shift+r";
// "down ctrl+shift" presses keys and holds them, "up ctrl+shift" lets go of them.
#include <iostream>
#include <string>
#include <vector>

#include "platform/wayland/virtual_keyboard_injector.h"

namespace {

std::uint16_t virtual_key(const std::string& name) {
  if (name == "ctrl") return 0x11;
  if (name == "shift") return 0x10;
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
    return static_cast<std::uint16_t>(name[0] - 'a' + 'A');
  return 0;
}

}  // namespace

int main() {
  auto keyboard = tavro::wayland_backend::VirtualKeyboardInjector::open();
  if (!keyboard) {
    std::cerr << "no virtual keyboard: " << keyboard.error() << '\n';
    return 1;
  }
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    const bool press = !line.starts_with("up ");
    const bool release = !line.starts_with("down ");
    const std::string chord = line.substr(press && release ? 0 : line.find(' ') + 1);
    std::vector<std::uint16_t> keys;
    for (std::size_t start = 0;;) {
      const std::size_t plus = chord.find('+', start);
      keys.push_back(virtual_key(chord.substr(start, plus - start)));
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
    // Pressed in order, released in reverse, as a person types a chord.
    std::vector<tavro::platform::KeyRecord> records;
    if (press) {
      for (const auto key : keys) records.push_back({.virtual_key = key});
    }
    if (release) {
      for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        records.push_back({.virtual_key = *it, .flags = tavro::platform::kKeyUp});
      }
    }
    const unsigned sent = (*keyboard)->submit(records);
    std::cout << (sent == records.size() ? "sent " : "failed ") << line << std::endl;
  }
  return 0;
}
