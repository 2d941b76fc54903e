#pragma once
// The one keystroke routine behind the copy and paste commands: it makes the focused application
// believe that the user pressed Ctrl with a letter.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "core/ports/key_injector.h"

namespace tavro::selection {

// Virtual-key codes: either Shift key, either Ctrl key, and the letters C and V.
inline constexpr std::uint16_t kVirtualKeyShift = 0x10;
inline constexpr std::uint16_t kVirtualKeyControl = 0x11;
inline constexpr std::uint16_t kVirtualKeyC = 0x43;
inline constexpr std::uint16_t kVirtualKeyV = 0x56;

// How long the modifiers get to settle after their release before the chord is injected.
inline constexpr std::chrono::milliseconds kModifierSettleTime{80};

using Sleep = std::function<void(std::chrono::milliseconds)>;

// Releases Shift and Ctrl, sleeps 80 ms, then injects Ctrl down, key down, key up, Ctrl up;
// succeeds only when all four chord events were inserted and undoes nothing otherwise.
tl::expected<void, std::string> send_ctrl_key(platform::KeyInjector& injector, const Sleep& sleep,
                                              std::uint16_t key);

}  // namespace tavro::selection
