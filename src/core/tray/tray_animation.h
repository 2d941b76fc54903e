#pragma once

#include <string>

#include <tl/expected.hpp>

#include "core/tray/tray_status.h"

namespace tavro::tray {

inline constexpr int kWorkingFrameCount = 8;

// Stops a running animation and starts a new one at frame 0 on a thread of its own; fails only
// when no thread can be started, and then no animation runs.
tl::expected<void, std::string> start_animation(TrayStatus& status);

// Tells the running animation, if any, to end; returns at once. A frame that the old animation
// already posted to the main loop is dropped there, so it never replaces a later icon.
void stop_animation(TrayStatus& status);

}  // namespace tavro::tray
