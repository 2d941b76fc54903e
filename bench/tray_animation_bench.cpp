// Prints the process's CPU share while the real tray shows the working animation:
//   tray_animation_bench [--seconds <n>] [--icon-size <px>]
// Needs a display; bench/tray_animation_bench.sh runs it under Xvfb with trayer as the tray, so
// that every frame is really drawn. The target is about 1% of one core.
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <gtk/gtk.h>

#include "core/tray/tray_status.h"
#include "real_tray_rig.h"

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the GTK loop for <seconds> and answers the CPU time used meanwhile, as a share of one core.
double measure(int seconds) {
  const double cpu_before = cpu_seconds();
  const auto wall_before = std::chrono::steady_clock::now();
  tavro::test_support::run_gtk_for(seconds);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  return (cpu_seconds() - cpu_before) / wall;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  int icon_size = 64;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--icon-size") == 0) icon_size = std::atoi(argv[i + 1]);
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "no display: run bench/tray_animation_bench.sh\n";
    return 1;
  }
  using namespace tavro;
  test_support::RealTrayRig rig(icon_size);
  if (!rig.installed) {
    std::cerr << rig.installed.error() << '\n';
    return 1;
  }
  measure(2);  // let the icon embed and the first frames settle
  const double idle = measure(seconds);
  if (auto shown = rig.status().show("working"); !shown) {
    std::cerr << shown.error() << '\n';
    return 1;
  }
  const double working = measure(seconds);
  (void)rig.status().show("ready");
  std::cout << "tray icons " << icon_size << " px, " << seconds << " s each\n"
            << "  idle (ready icon):   " << idle * 100 << " % of one core\n"
            << "  working animation:   " << working * 100 << " % of one core\n";
  return 0;
}
