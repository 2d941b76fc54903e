// The composition root of the product: the embedded page, the X11 key injector, the indicator
// tray with its artwork, and the desktop shell that wires them to the core.
#include <iostream>

#include "app/desktop_app.h"
#include "core/assets/page_assets.h"
#include "core/config/app_config.h"
#include "core/tray/tray_artwork.h"
#include "platform/linux/indicator_tray_host.h"
#include "platform/linux/xtest_key_injector.h"

int main() {
  auto injector = tavro::linux_backend::XTestKeyInjector::open();
  if (!injector) {
    std::cerr << "Tavro cannot start: " << injector.error() << '\n';
    return 1;
  }
  tavro::linux_backend::IndicatorTrayHost trays(
      tavro::tray::tray_artwork(), std::string(tavro::config::app_config().identity.identifier));
  return tavro::app::run_desktop_app({
      .page = tavro::assets::page_assets(),
      .injector = **injector,
      .trays = trays,
  });
}
