// The composition root of the product: the embedded page, the desktop's seams (Wayland when a
// compositor answers, X11 otherwise), the indicator tray with its artwork, and the desktop shell
// that wires them to the core. A start with "--correct-selection" only asks the running program
// to correct the selection.
#include <iostream>
#include <string_view>
#include <vector>

#include "app/desktop_app.h"
#include "core/assets/page_assets.h"
#include "core/config/app_config.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/host/launch_command.h"
#include "core/tray/tray_artwork.h"
#include "platform/linux/indicator_tray_host.h"
#include "platform/linux/session_bus_commands.h"
#include "platform/linux/xdg_folders.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/x11/x11_desktop.h"

namespace {

constexpr int kUsageStatus = 2;

// DISPLAY proves nothing (XWayland sets it): Wayland is chosen when a compositor answers.
tl::expected<tavro::linux_backend::DesktopSeams, std::string> open_desktop(
    const std::string& app_id, const tavro::linux_backend::XdgFolders& folders) {
  const auto state_dir = folders.app_log_dir();
  auto wayland = tavro::wayland_backend::open_wayland_desktop({
      .app_id = app_id,
      // Beside the logs in the state folder, never with the data that a backup may copy.
      .restore_token = state_dir ? *state_dir / "remote-desktop-grant" : std::filesystem::path(),
      .log =
          [&folders](std::string_view line) {
            static_cast<void>(tavro::diagnostics::append_diagnostic_line(folders, line));
          },
  });
  if (wayland) return wayland;
  return tavro::x11_backend::open_x11_desktop(wayland.error());
}

int run_tray_program() {
  const std::string app_id(tavro::config::app_config().identity.identifier);
  const tavro::linux_backend::XdgFolders folders(app_id);
  tavro::linux_backend::IndicatorTrayHost trays(tavro::tray::tray_artwork(), app_id);
  auto seams = open_desktop(app_id, folders);
  if (!seams) {
    std::cerr << "Tavro cannot start: " << seams.error() << '\n';
    return 1;
  }
  // A click on Tavro's item in a StatusNotifier panel lands in the panel's window, where the input
  // watch cannot tell it from a click in any other program; the panel's report of it can.
  trays.on_item_used(seams->panel_item_clicked);
  return tavro::app::run_desktop_app({
      .page = tavro::assets::page_assets(),
      .seams = std::move(*seams),
      .trays = trays,
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto command = tavro::parse_launch_command(args);
  if (!command) {
    std::cerr << "tavro: " << command.error() << "\n\n" << tavro::launch_usage("tavro");
    return kUsageStatus;
  }
  switch (*command) {
    case tavro::LaunchCommand::kHelp:
      std::cout << tavro::launch_usage("tavro");
      return 0;
    case tavro::LaunchCommand::kCorrectSelection:
      if (auto sent = tavro::linux_backend::request_correct_selection(
              tavro::config::app_config().identity.identifier);
          !sent) {
        std::cerr << "tavro: " << sent.error().message << '\n';
        return sent.error().exit_status;
      }
      return 0;
    case tavro::LaunchCommand::kRun:
      break;
  }
  // One Tavro per session: a second start (from the menu, the desktop file or a terminal)
  // brings the running one's settings up and ends.
  const std::string app_id(tavro::config::app_config().identity.identifier);
  std::string why;
  switch (tavro::linux_backend::request_show_settings(app_id, &why)) {
    case tavro::linux_backend::ShowRunning::kShown:
      std::cout << "Tavro already runs; its settings are shown.\n";
      return 0;
    case tavro::linux_backend::ShowRunning::kNoAnswer:
      std::cerr << "tavro: Tavro already runs but did not show its window: " << why << '\n';
      return 1;
    case tavro::linux_backend::ShowRunning::kNoneRuns:
      break;
  }
  return run_tray_program();
}
