// Shows the real tray with one status for a while, for screenshots and manual checks:
//   tray_demo [--status <value>] [--seconds <n>]
// Prints the session-bus name and the icon folder, then runs the GTK loop for <n> seconds.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <gtk/gtk.h>

#include "core/app/state_registry.h"
#include "core/config/app_config.h"
#include "core/tray/set_tray_status.h"
#include "core/tray/tray_artwork.h"
#include "core/tray/tray_setup.h"
#include "platform/fake/fake_event_emitter.h"
#include "platform/fake/fake_folders.h"
#include "platform/fake/fake_opener.h"
#include "platform/fake/fake_process_control.h"
#include "platform/fake/fake_window_host.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/indicator_tray_host.h"

int main(int argc, char** argv) {
  std::string value = "ready";
  int seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--status") == 0) value = argv[i + 1];
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  }
  gtk_init(&argc, &argv);
  using namespace tavro;
  fake::FakeFolders folders{"/tmp"};
  fake::FakeWindowHost windows;
  fake::FakeEventEmitter events;
  fake::FakeOpener opener;
  fake::FakeProcessControl process;
  linux_backend::IndicatorTrayHost trays(tray::tray_artwork(),
                                         std::string(config::app_config().identity.identifier));
  linux_backend::GlibMainLoop loop;
  AppHandle app{folders, windows, events, trays, opener, process};
  StateRegistry state;
  if (auto installed = tray::install_tray(app, loop, state); !installed) {
    std::cerr << installed.error() << '\n';
    return 1;
  }
  if (auto shown = tray::set_tray_status(*state.tray_status(), value); !shown) {
    std::cerr << shown.error() << '\n';
    return 1;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  std::cout << "bus " << (bus ? g_dbus_connection_get_unique_name(bus) : "-") << "\nicons "
            << trays.icon_folder().string() << std::endl;
  g_timeout_add_seconds(
      seconds,
      [](gpointer) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  return 0;
}
