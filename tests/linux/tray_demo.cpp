// Shows the real tray with one status for a while, for screenshots and manual checks:
//   tray_demo [--status <value>] [--seconds <n>]
// Prints the session-bus name and the icon folder, then runs the GTK loop for <n> seconds.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <gtk/gtk.h>

#include "core/tray/tray_status.h"
#include "real_tray_rig.h"

int main(int argc, char** argv) {
  std::string value = "ready";
  int seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--status") == 0) value = argv[i + 1];
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  }
  gtk_init(&argc, &argv);
  using namespace tavro;
  test_support::RealTrayRig rig;
  if (!rig.installed) {
    std::cerr << rig.installed.error() << '\n';
    return 1;
  }
  if (auto shown = rig.status().show(value); !shown) {
    std::cerr << shown.error() << '\n';
    return 1;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  std::cout << "bus " << (bus ? g_dbus_connection_get_unique_name(bus) : "-") << "\nicons "
            << rig.trays.icon_folder().string() << std::endl;
  test_support::run_gtk_for(seconds);
  return 0;
}
