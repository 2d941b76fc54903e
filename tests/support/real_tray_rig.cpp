#include "real_tray_rig.h"

#include <gtk/gtk.h>

#include "core/config/app_config.h"
#include "core/tray/tray_artwork.h"
#include "core/tray/tray_setup.h"

namespace tavro::test_support {

RealTrayRig::RealTrayRig(int icon_size)
    : trays(tray::tray_artwork(), std::string(config::app_config().identity.identifier), icon_size),
      installed(tray::install_tray(app, loop, state, config::app_config().identity)) {}

void run_gtk_for(int seconds) {
  g_timeout_add_seconds(
      static_cast<guint>(seconds),
      [](gpointer) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
}

}  // namespace tavro::test_support
