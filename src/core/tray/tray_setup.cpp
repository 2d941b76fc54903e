#include "core/tray/tray_setup.h"

#include "core/tray/tray_status.h"

namespace tavro::tray {

tl::expected<void, std::string> install_tray(AppHandle& app, StateRegistry& state) {
  platform::TraySpec spec{
      .id = kTrayId,
      .tooltip = "Tavro",
      .icon = platform::TrayImage::kReady,
      .menu = {{"status", "✓ Tavro er klar", false},
               {"cancel", "Stop rettelse", false},
               {},
               {"settings", "Indstillinger", true},
               {"welcome", "Vis velkomst", true},
               {"about", "Om Tavro", true},
               {},
               {"quit", "Afslut Tavro", true}},
      .menu_on_left_click = true,
  };
  auto created = app.trays.create(spec, [](std::string_view) {});
  if (!created) return tl::unexpected(created.error());
  state.register_tray_status(
      std::make_shared<TrayStatus>(app, created->items.at(0), created->items.at(1)));
  return {};
}

}  // namespace tavro::tray
