// The desktop shell with the product's page, for the start-up and memory benchmark. The first
// argument chooses the hardware-acceleration policy ("accelerated" or "software"); the time at
// which the page finished loading is printed as "LOADED <CLOCK_MONOTONIC seconds>".
#include <cstring>
#include <ctime>
#include <iomanip>
#include <iostream>

#include "app/shell_with_fakes.h"

int main(int argc, char** argv) {
  const bool accelerated = argc > 1 && std::strcmp(argv[1], "accelerated") == 0;
  return tavro::app::run_shell_with_fakes({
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
