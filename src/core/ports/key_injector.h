#pragma once

#include <cstdint>
#include <functional>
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

// The virtual-key codes that Tavro types: either Shift key, either Ctrl key, and the letters C
// and V (a letter's code is its capital, as on Windows).
inline constexpr std::uint16_t kVirtualKeyShift = 0x10;
inline constexpr std::uint16_t kVirtualKeyControl = 0x11;
inline constexpr std::uint16_t kVirtualKeyC = 'C';
inline constexpr std::uint16_t kVirtualKeyV = 'V';

// Where injected keys go at one moment, and how many key presses and clicks (the user's and
// injected ones alike) had happened by then: an equal target later means nobody has typed or
// clicked in between. Presses of Tavro's own shortcut and clicks on Tavro's own tray and menu are
// not counted: they are the user asking Tavro, not moving on.
struct InputTarget {
  std::uint64_t window = 0;
  std::uint64_t key_presses = 0;
  std::uint64_t clicks = 0;
  bool tavro_window = false;  // the focused window is one of Tavro's own
  friend bool operator==(const InputTarget&, const InputTarget&) = default;
};

// What the keystroke routine must do about Shift and Ctrl before its chord, as the wait for the
// shortcut's release found them.
enum class ModifierRelease {
  kNotNeeded,  // every modifier is known to be up
  kWithChord,  // the keyboard cannot be seen: release them in the chord's batch, no pause
  kSettle,     // one is still down: release it and give the release time to settle
};

// Answers true once the run that asked for the keystroke has been stopped. Any thread.
using StopRequested = std::function<bool()>;

// Inserts synthetic key events into the system's input stream.
class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // Submits the records in order as one batch; answers how many the system accepted.
  virtual unsigned submit(std::span<const KeyRecord> records) = 0;
  // The platform's name in the short-count message, for example "X11" or "Windows".
  virtual const char* platform_name() const = 0;
  // Returns once the user has let go of the shortcut's keys, after a bounded wait, or early once
  // <stopped> answers true; a platform that routes injected keys to the focused window
  // regardless returns at once. Answers what remains to be done about Shift and Ctrl.
  virtual ModifierRelease await_shortcut_release(const StopRequested& stopped) {
    static_cast<void>(stopped);
    return ModifierRelease::kWithChord;
  }
  // Where injected keys would go now (the focused window), with the presses counted so far.
  virtual InputTarget current_target() = 0;
};

}  // namespace tavro::platform
