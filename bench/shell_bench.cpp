// The desktop shell with the product's page, for the start-up and memory benchmark. The first
// argument chooses the hardware-acceleration policy ("accelerated" or "software"); the time at
// which the page finished loading is printed as "LOADED <CLOCK_MONOTONIC seconds>".
#include <cstring>
#include <ctime>
#include <iomanip>
#include <iostream>

#include "app/desktop_app.h"
#include "app/in_memory_tray_host.h"
#include "core/assets/page_assets.h"
#include "platform/fake/null_key_injector.h"

int main(int argc, char** argv) {
  const bool accelerated = argc > 1 && std::strcmp(argv[1], "accelerated") == 0;
  tavro::fake::NullKeyInjector injector;
  tavro::app::InMemoryTrayHost trays;
  return tavro::app::run_desktop_app({
      .page = tavro::assets::page_assets(),
      .injector = injector,
      .trays = trays,
      .hardware_acceleration = accelerated,
      .on_page_loaded =
          [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::cout << "LOADED " << std::fixed << std::setprecision(6)
                      << static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 << std::endl;
          },
  });
}
