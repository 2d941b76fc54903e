// The composition root of the product: the embedded page, the platform's key injector and tray,
// and the desktop shell that wires them to the core.
#include <memory>

#include "app/desktop_app.h"
#include "app/placeholder_tray_host.h"
#include "core/assets/page_assets.h"

namespace {

// PLACEHOLDER until the XTest key injector is wired in: it injects nothing, so the copy and
// paste commands report that no key event was accepted.
class PlaceholderKeyInjector final : public tavro::platform::KeyInjector {
 public:
  unsigned submit(std::span<const tavro::platform::KeyRecord>) override { return 0; }
  const char* platform_name() const override { return "X11"; }
};

}  // namespace

int main() {
  PlaceholderKeyInjector injector;
  tavro::app::PlaceholderTrayHost trays;
  return tavro::app::run_desktop_app({
      .page = tavro::assets::page_assets(),
      .injector = injector,
      .trays = trays,
  });
}
