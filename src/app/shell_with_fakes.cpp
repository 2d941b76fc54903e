#include "app/shell_with_fakes.h"

#include <memory>
#include <utility>

#include "app/desktop_app.h"
#include "app/in_memory_tray_host.h"
#include "core/assets/page_assets.h"
#include "platform/linux/no_key_injector.h"
#include "platform/x11/x11_desktop.h"

namespace tavro::app {

int run_shell_with_fakes(ShellExtras extras) {
  InMemoryTrayHost trays;
  return run_desktop_app({
      .page = assets::page_assets(),
      .seams = x11_backend::x11_desktop_typing_with(
          std::make_unique<linux_backend::NoKeyInjector>("X11")),
      .trays = trays,
      .hardware_acceleration = extras.hardware_acceleration,
      .extra_commands = std::move(extras.extra_commands),
      .on_page_loaded = std::move(extras.on_page_loaded),
  });
}

}  // namespace tavro::app
