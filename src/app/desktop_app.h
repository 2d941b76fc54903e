#pragma once

#include <functional>
#include <span>

#include "core/assets/page_assets.h"
#include "core/commands/page_bridge.h"
#include "core/ports/tray.h"
#include "platform/linux/desktop_seams.h"

namespace tavro::app {

// What differs between the product and the test and benchmark executables that share its
// composition. The product passes its embedded page, its desktop and its tray, and nothing else
// of the optional parts.
struct LaunchOptions {
  std::span<const assets::EmbeddedAsset> page;
  // The session's desktop, as its opener chose it seam by seam.
  linux_backend::DesktopSeams seams;
  platform::TrayHost& trays;
  // Off by default: the software path renders this page identically with far less memory.
  bool hardware_acceleration = false;
  // Extra page commands; only test probes add one.
  commands::PageBridge::Router extra_commands = nullptr;
  // Called each time the page has loaded; only benchmarks and probes listen.
  std::function<void()> on_page_loaded = nullptr;
};

// Starts the desktop shell and runs its main loop on the calling (main) thread: registers the
// six services, attaches the start-up routine, the window-event listener and the command
// handler, builds the configuration on a thread with an 8 MiB stack, then creates the hidden
// window and runs the start-up routine once the loop is ready. Answers the exit status; a fatal
// failure ends the process from inside.
int run_desktop_app(LaunchOptions options);

}  // namespace tavro::app
