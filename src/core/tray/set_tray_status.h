#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/tray/tray_status.h"

namespace tavro::tray {

// Shows <value> in the menu's status line, the stop item and the icon, and starts or stops the
// working animation. Steps run in a fixed order and the first failing one ends the call with its
// error, keeping what the earlier steps did. Without a tray only the menu changes.
tl::expected<void, std::string> set_tray_status(TrayStatus& status, std::string_view value);

}  // namespace tavro::tray
