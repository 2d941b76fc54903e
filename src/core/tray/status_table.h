#pragma once

#include <string_view>

#include "core/ports/tray.h"

namespace tavro::tray {

// How the tray shows one status value.
struct StatusLook {
  std::string_view text;  // the menu's status line
  platform::TrayImage image;
  bool working;  // the stop item is enabled and the animation runs
};

// The look for <value>, matched exactly; any value not in the table looks like "ready".
StatusLook look_for_status(std::string_view value);

}  // namespace tavro::tray
