#include "core/tray/tray_menu.h"

#include <iostream>

#include <nlohmann/json.hpp>

#include "core/tray/tray_animation.h"

namespace tavro::tray {
namespace {

// Every tray or menu failure here is ignored: the page must hear of the stop whatever happens.
void cancel_correction(TrayStatus& status) {
  if (status.stop_run) status.stop_run();
  stop_animation(status);
  (void)status.cancel_item->set_enabled(false);
  (void)status.status_item->set_text("■ Rettelsen blev stoppet");
  if (platform::Tray* tray = status.app_handle.trays.find_tray(kTrayId)) {
    (void)tray->set_icon(platform::TrayImage::kReady);
  }
  status.app_handle.events.emit("tavro-cancel-correction", nullptr);
}

// The page hears which screen to show before the window is shown, but it switches only once the
// event reaches it, after the window is up. The window keeps its old frame covered until the page
// has drawn again, so the user never sees the screen that was there before.
void open_screen(AppHandle& app, std::string_view screen) {
  platform::MainWindow* window = app.windows.find_window("main");
  if (!window) return;
  app.events.emit("navigate", screen);
  (void)window->show();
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
  AppHandle& app = status.app_handle;
  if (item_id == "cancel") {
    cancel_correction(status);
  } else if (item_id == "settings" || item_id == "welcome") {
    open_screen(app, item_id);
  } else if (item_id == "about") {
    open_website(app, identity);
  } else if (item_id == "quit") {
    stop_animation(status);
    app.trays.release();
    app.process.exit(0);
  }
}

}  // namespace tavro::tray
