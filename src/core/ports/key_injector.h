#pragma once

#include <cstdint>
#include <span>

namespace tavro::platform {

// One synthetic keyboard event, shaped like the Windows KEYBDINPUT record so that a Windows
// backend can pass it to SendInput unchanged.
struct KeyRecord {
  std::uint16_t virtual_key = 0;
  std::uint16_t scan_code = 0;
  std::uint32_t flags = 0;  // kKeyUp on a release, nothing else
  std::uint32_t time = 0;
  std::uintptr_t extra_info = 0;
  friend bool operator==(const KeyRecord&, const KeyRecord&) = default;
};

inline constexpr std::uint32_t kKeyUp = 0x0002;

// Where injected keys go at one moment, and how many key and button presses (the user's and
// injected ones alike) had happened by then: an equal target later means nobody has typed or
// clicked in between.
struct InputTarget {
  std::uint64_t window = 0;
  std::uint64_t presses = 0;
  friend bool operator==(const InputTarget&, const InputTarget&) = default;
};

// Inserts synthetic key events into the system's input stream.
class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // Submits the records in order as one batch; answers how many the system accepted.
  virtual unsigned submit(std::span<const KeyRecord> records) = 0;
  // The platform's name in the short-count message, for example "X11" or "Windows".
  virtual const char* platform_name() const = 0;
  // Returns once the user has let go of the shortcut's keys, or after a bounded wait; a platform
  // that routes injected keys to the focused window regardless returns at once.
  virtual void await_shortcut_release() {}
  // Where injected keys would go now (the focused window), with the presses counted so far.
  virtual InputTarget current_target() = 0;
};

}  // namespace tavro::platform
