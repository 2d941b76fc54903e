#include "platform/wayland/virtual_keyboard_injector.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace tavro::wayland_backend {
namespace {

struct XkbContextFree {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct XkbKeymapFree {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

// The key that types <keysym> on the first level of the first layout, as an evdev code.
std::optional<std::uint32_t> code_for(xkb_keymap* keymap, xkb_keysym_t keysym) {
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap);
       ++code) {
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
    if (count > 0 && syms[0] == keysym) return code - 8;  // xkb codes are evdev codes plus 8
  }
  return std::nullopt;
}

// Control, Shift and the letters: the keys that the records name.
std::map<std::uint16_t, VirtualKeyboardInjector::Key> keys_of(xkb_keymap* keymap) {
  std::map<std::uint16_t, VirtualKeyboardInjector::Key> keys;
  const auto mask = [keymap](const char* name) -> std::uint32_t {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0 : 1u << index;
  };
  if (auto code = code_for(keymap, XKB_KEY_Control_L)) {
    keys[platform::kVirtualKeyControl] = {*code, mask(XKB_MOD_NAME_CTRL)};
  }
  if (auto code = code_for(keymap, XKB_KEY_Shift_L)) {
    keys[platform::kVirtualKeyShift] = {*code, mask(XKB_MOD_NAME_SHIFT)};
  }
  for (std::uint16_t letter = 'A'; letter <= 'Z'; ++letter) {
    if (auto code = code_for(keymap, XKB_KEY_a + (letter - 'A'))) keys[letter] = {*code, 0};
  }
  return keys;
}

// The keymap as the file descriptor and size that the protocol takes.
tl::expected<std::pair<int, std::uint32_t>, std::string> keymap_file(xkb_keymap* keymap) {
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (text == nullptr) return tl::unexpected(std::string("xkbcommon could not write the keymap"));
  const std::size_t size = std::strlen(text) + 1;  // the compositor expects the final NUL
  const int fd = memfd_create("tavro-keymap", MFD_CLOEXEC);
  bool written = fd >= 0;
  for (std::size_t done = 0; written && done < size;) {
    const ssize_t n = write(fd, text + done, size - done);
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  std::free(text);
  if (!written) {
    if (fd >= 0) close(fd);
    return tl::unexpected(std::string("could not store the keymap for the virtual keyboard"));
  }
  return std::pair{fd, static_cast<std::uint32_t>(size)};
}

}  // namespace

tl::expected<std::unique_ptr<VirtualKeyboardInjector>, std::string>
VirtualKeyboardInjector::open() {
  auto connection = WaylandConnection::open();
  if (!connection) return tl::unexpected(connection.error());
  auto* seat = static_cast<wl_seat*>((*connection)->bind(wl_seat_interface, 1));
  auto* manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
      (*connection)->bind(zwp_virtual_keyboard_manager_v1_interface, 1));
  if (seat == nullptr || manager == nullptr) {
    if (seat != nullptr) wl_seat_destroy(seat);
    return tl::unexpected(std::string(
        seat == nullptr ? "the compositor has no seat"
                        : "the compositor offers no virtual keyboard (zwp_virtual_keyboard_v1)"));
  }
  // The default map rather than the seat's: the seat reports whichever keyboard was used last.
  std::unique_ptr<xkb_context, XkbContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  std::unique_ptr<xkb_keymap, XkbKeymapFree> keymap(
      context ? xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
              : nullptr);
  auto file = keymap ? keymap_file(keymap.get())
                     : tl::unexpected(std::string("xkbcommon has no default keymap"));
  if (!file) {
    zwp_virtual_keyboard_manager_v1_destroy(manager);
    wl_seat_destroy(seat);
    return tl::unexpected(file.error());
  }
  zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file->first,
                                 file->second);
  close(file->first);
  // The compositor must have taken the keymap before the first key, or it drops the keyboard.
  if (wl_display_roundtrip((*connection)->display()) < 0) {
    return tl::unexpected(std::string("the compositor refused the virtual keyboard"));
  }
  return std::unique_ptr<VirtualKeyboardInjector>(new VirtualKeyboardInjector(
      std::move(*connection), seat, manager, keyboard, keys_of(keymap.get())));
}

VirtualKeyboardInjector::VirtualKeyboardInjector(std::unique_ptr<WaylandConnection> connection,
                                                 wl_seat* seat,
                                                 zwp_virtual_keyboard_manager_v1* manager,
                                                 zwp_virtual_keyboard_v1* keyboard,
                                                 std::map<std::uint16_t, Key> keys)
    : connection_(std::move(connection)),
      seat_(seat),
      manager_(manager),
      keyboard_(keyboard),
      keys_(std::move(keys)) {}

VirtualKeyboardInjector::~VirtualKeyboardInjector() {
  zwp_virtual_keyboard_v1_destroy(keyboard_);
  zwp_virtual_keyboard_manager_v1_destroy(manager_);
  wl_seat_destroy(seat_);
  wl_display_flush(connection_->display());
}

std::uint32_t VirtualKeyboardInjector::elapsed_ms() const {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started_)
                                        .count());
}

unsigned VirtualKeyboardInjector::submit(std::span<const platform::KeyRecord> records) {
  // Resolve every key before sending any, so that an unknown key never leaves Ctrl pressed.
  std::vector<Key> keys;
  keys.reserve(records.size());
  for (const auto& record : records) {
    const auto it = keys_.find(record.virtual_key);
    if (it == keys_.end()) return 0;
    keys.push_back(it->second);
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const bool press = (records[i].flags & platform::kKeyUp) == 0;
    // This keyboard's own state is all that counts: releasing a key it never pressed has
    // nothing to do, and is not sent.
    const bool held = held_.contains(records[i].virtual_key);
    if (press == held) continue;
    if (press) {
      held_.insert(records[i].virtual_key);
    } else {
      held_.erase(records[i].virtual_key);
    }
    zwp_virtual_keyboard_v1_key(
        keyboard_, elapsed_ms(), keys[i].code,
        press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (keys[i].modifier_mask != 0) {
      // A modifier is pressed as a key and set in the mask, as a real keyboard does.
      modifiers_ = press ? modifiers_ | keys[i].modifier_mask : modifiers_ & ~keys[i].modifier_mask;
      zwp_virtual_keyboard_v1_modifiers(keyboard_, modifiers_, 0, 0, 0);
    }
  }
  // The round trip makes sure the compositor has handled every key before the caller moves on.
  if (wl_display_roundtrip(connection_->display()) < 0) return 0;
  return static_cast<unsigned>(records.size());
}

}  // namespace tavro::wayland_backend
