#pragma once
// The real shell for the test probe and the benchmarks, kept apart from the desktop: its keys go
// nowhere and its tray lives in memory, so that a run types into no window and leaves no icon.

#include <functional>

#include "core/commands/page_bridge.h"

namespace tavro::app {

// What a probe or benchmark adds to the shell; the rest is the product's composition.
struct ShellExtras {
  bool hardware_acceleration = false;
  commands::PageBridge::Router extra_commands = nullptr;
  std::function<void()> on_page_loaded = nullptr;
};

// Runs the shell with the page that the executable links (assets::page_assets()), a key
// injector that types nothing and an in-memory tray, until it quits; answers its exit status.
int run_shell_with_fakes(ShellExtras extras);

}  // namespace tavro::app
