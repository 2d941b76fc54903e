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
  g_timeout_add_seconds(
      seconds,
      [](gpointer) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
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
  fake::FakeFolders folders{"/tmp"};
  fake::FakeWindowHost windows;
  fake::FakeEventEmitter events;
  fake::FakeOpener opener;
  fake::FakeProcessControl process;
  linux_backend::IndicatorTrayHost trays(
      tray::tray_artwork(), std::string(config::app_config().identity.identifier), icon_size);
  linux_backend::GlibMainLoop loop;
  AppHandle app{folders, windows, events, trays, opener, process};
  StateRegistry state;
  if (auto installed = tray::install_tray(app, loop, state); !installed) {
    std::cerr << installed.error() << '\n';
    return 1;
  }
  measure(2);  // let the icon embed and the first frames settle
  const double idle = measure(seconds);
  if (auto shown = tray::set_tray_status(*state.tray_status(), "working"); !shown) {
    std::cerr << shown.error() << '\n';
    return 1;
  }
  const double working = measure(seconds);
  (void)tray::set_tray_status(*state.tray_status(), "ready");
  std::cout << "tray icons " << icon_size << " px, " << seconds << " s each\n"
            << "  idle (ready icon):   " << idle * 100 << " % of one core\n"
            << "  working animation:   " << working * 100 << " % of one core\n";
  return 0;
}
