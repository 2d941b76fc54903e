#pragma once

#include <string_view>

#include "core/config/app_config.h"
#include "core/tray/tray_status.h"

namespace tavro::tray {

// Acts on the chosen menu item: "cancel", "settings", "welcome", "about" or "quit"; other ids
// are ignored. Never reports to the page; failures leave only a line on standard error.
void handle_menu_item(TrayStatus& status, const config::ProductIdentity& identity,
                      std::string_view item_id);

}  // namespace tavro::tray
