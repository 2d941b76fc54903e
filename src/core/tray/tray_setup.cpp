#include "core/tray/tray_setup.h"

#include "core/config/app_config.h"
#include "core/tray/status_table.h"
#include "core/tray/tray_menu.h"
#include "core/tray/tray_status.h"

namespace tavro::tray {

tl::expected<void, std::string> install_tray(AppHandle& app, platform::MainLoop& main_loop,
                                             StateRegistry& state,
                                             const config::ProductIdentity& identity) {
  platform::TrayLayout layout{
      .id = kTrayId,
      .tooltip = "Tavro",
      .icon = platform::TrayImage::kReady,
      // The status line is the one place that explains an error: enabled, so that it is drawn
      // in the menu's full text colour rather than a disabled grey, though choosing it does
      // nothing.
      .menu = {{"status", std::string(look_for_status("ready").text), true},
               {"cancel", "Stop rettelse", false},
               {},
               {"settings", "Indstillinger", true},
               {"welcome", "Vis velkomst", true},
               {"about", "Om Tavro", true},
               {},
               {"quit", "Afslut Tavro", true}},
      .menu_on_left_click = true,
  };
  // The handler runs only after the tray exists, by which time the status below is set.
  auto status_slot = std::make_shared<std::weak_ptr<TrayStatus>>();
  auto handler = [status_slot, &identity](std::string_view item_id) {
    if (auto status = status_slot->lock()) {
      handle_menu_item(*status, identity, item_id);
    }
  };
  auto created = app.trays.create(layout, handler);
  if (!created) return tl::unexpected(created.error());
  auto status =
      std::make_shared<TrayStatus>(app, main_loop, created->items.at(0), created->items.at(1));
  *status_slot = status;
  state.register_tray_status(status);
  return {};
}

}  // namespace tavro::tray
