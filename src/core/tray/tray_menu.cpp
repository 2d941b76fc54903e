#include "core/tray/tray_menu.h"

#include <iostream>

#include <nlohmann/json.hpp>

namespace tavro::tray {
namespace {

// The page hears which screen to show before the window is shown, but it switches only once the
// event reaches it, after the window is up. The window keeps its old frame covered until the page
// has drawn again, so the user never sees the screen that was there before. A minimised window
// comes back too: the user asked to see the screen.
void open_screen(AppHandle& app, std::string_view screen) {
  platform::MainWindow* window = app.windows.find_window("main");
  if (!window) return;
  app.events.emit("navigate", screen);
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

void open_website(AppHandle& app, const config::ProductIdentity& identity) {
  if (auto opened = app.opener.open_url(identity.website_url); !opened) {
    std::cerr << "Kunne ikke åbne " << identity.website_host << ": " << opened.error() << '\n';
  }
}

}  // namespace

void handle_menu_item(TrayStatus& status, const config::ProductIdentity& identity,
                      std::string_view item_id) {
  AppHandle& app = status.app();
  if (item_id == "cancel") {
    status.cancel();
  } else if (item_id == "settings" || item_id == "welcome") {
    open_screen(app, item_id);
  } else if (item_id == "about") {
    open_website(app, identity);
  } else if (item_id == "quit") {
    status.stop_animation();
    app.trays.release();
    app.process.exit(0);
  }
}

}  // namespace tavro::tray
