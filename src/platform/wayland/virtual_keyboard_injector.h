#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <tl/expected.hpp>

#include "core/ports/key_injector.h"
#include "platform/wayland/wayland_connection.h"

struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace tavro::wayland_backend {

// Types keys through one virtual keyboard (zwp_virtual_keyboard_v1) that lives as long as the
// program, on a connection of its own. Its keymap is xkbcommon's default US map, so Ctrl+C is
// Ctrl+C whatever layout the user types with.
class VirtualKeyboardInjector final : public platform::KeyInjector {
 public:
  // Creates the keyboard on the first seat; fails, naming what is missing, when the compositor
  // offers no virtual keyboard or refuses one.
  static tl::expected<std::unique_ptr<VirtualKeyboardInjector>, std::string> open();
  ~VirtualKeyboardInjector() override;
  VirtualKeyboardInjector(const VirtualKeyboardInjector&) = delete;
  VirtualKeyboardInjector& operator=(const VirtualKeyboardInjector&) = delete;

  // Types every record, or none when one has no key in the keymap; answers how many the
  // compositor has processed (none once it has gone away).
  unsigned submit(std::span<const platform::KeyRecord> records) override;
  const char* platform_name() const override { return "Wayland"; }
  // Wayland tells no client which window has the focus, nor of keys and clicks meant for other
  // clients: this is always the same target, so the paste cannot check that the user stayed put.
  // The copy is still checked (the clipboard must change after Ctrl+C), and the paste goes ahead,
  // since refusing it would leave the shortcut doing nothing at all on this desktop.
  platform::InputTarget current_target() override { return {}; }

  // A key of the uploaded keymap: its evdev code and the modifier it sets, if any.
  struct Key {
    std::uint32_t code = 0;
    std::uint32_t modifier_mask = 0;
  };

 private:
  VirtualKeyboardInjector(std::unique_ptr<WaylandConnection> connection, wl_seat* seat,
                          zwp_virtual_keyboard_manager_v1* manager,
                          zwp_virtual_keyboard_v1* keyboard, std::map<std::uint16_t, Key> keys);
  std::uint32_t elapsed_ms() const;

  std::unique_ptr<WaylandConnection> connection_;
  wl_seat* seat_;
  zwp_virtual_keyboard_manager_v1* manager_;
  zwp_virtual_keyboard_v1* keyboard_;
  std::map<std::uint16_t, Key> keys_;  // by virtual-key code
  std::set<std::uint16_t> held_;
  std::uint32_t modifiers_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace tavro::wayland_backend
