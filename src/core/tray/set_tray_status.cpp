/*
 * Maps a status value to its look and applies it to the tray menu and icon. A working look sets
 * the text, enables the stop item and starts the animation. Any other look first stops the
 * animation, then disables the stop item, sets the text and puts the still image on the icon.
 */
#include "core/tray/set_tray_status.h"

#include "core/tray/status_table.h"
#include "core/tray/tray_animation.h"

namespace tavro::tray {
namespace {

tl::expected<void, std::string> show_working(TrayStatus& status, const StatusLook& look) {
  if (auto done = status.status_item->set_text(look.text); !done) return done;
  if (auto done = status.cancel_item->set_enabled(true); !done) return done;
  return start_animation(status);
}

tl::expected<void, std::string> show_idle(TrayStatus& status, const StatusLook& look) {
  stop_animation(status);
  if (auto done = status.cancel_item->set_enabled(false); !done) return done;
  if (auto done = status.status_item->set_text(look.text); !done) return done;
  platform::Tray* tray = status.app_handle.trays.find_tray(kTrayId);
  // When no tray is found, the menu has already changed, so the call still succeeds.
  if (!tray) return {};
  return tray->set_icon(look.image);
}

}  // namespace

tl::expected<void, std::string> set_tray_status(TrayStatus& status, std::string_view value) {
  const StatusLook look = look_for_status(value);
  return look.working ? show_working(status, look) : show_idle(status, look);
}

}  // namespace tavro::tray
