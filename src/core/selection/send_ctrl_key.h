#pragma once
// The one keystroke routine behind the copy and paste commands: it makes the focused application
// believe that the user pressed Ctrl with a letter.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/ports/key_injector.h"

namespace tavro::selection {

// How long a modifier that was still down gets to settle after its release before the chord.
// GTK, Qt, Chromium, LibreOffice and Swing all copied with no pause at all
// (bench/modifier_release_pause.sh); the pause is a margin for a slower reader of the keyboard.
inline constexpr std::chrono::milliseconds kModifierSettleTime{20};

using Sleep = std::function<void(std::chrono::milliseconds)>;

// Readies the keyboard for a chord: waits for the shortcut's keys to go up (ending early once
// <stopped> answers true), and where a modifier is still down releases it and sleeps
// kModifierSettleTime. Answers the records that must go out in front of the chord: the releases
// of Shift and Ctrl where the keyboard cannot be seen, else none.
std::vector<platform::KeyRecord> prepare_ctrl_key(platform::KeyInjector& injector,
                                                  const Sleep& sleep,
                                                  const platform::StopRequested& stopped);

// Injects <lead>, then Ctrl down, key down, key up, Ctrl up, as one batch; succeeds only when
// all four chord events were inserted, and undoes nothing otherwise.
tl::expected<void, std::string> send_chord(platform::KeyInjector& injector,
                                           std::span<const platform::KeyRecord> lead,
                                           std::uint16_t key);

}  // namespace tavro::selection
