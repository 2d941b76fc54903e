#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/assets/page_assets.h"
#include "core/commands/page_bridge.h"
#include "core/ports/clipboard.h"
#include "core/ports/desktop_access.h"
#include "core/ports/global_shortcut.h"
#include "core/ports/key_injector.h"
#include "core/ports/tray.h"

namespace tavro::app {

// What differs between the product and the test and benchmark executables that share its
// composition. The product passes its embedded page and nothing else of the optional parts.
struct LaunchOptions {
  std::span<const assets::EmbeddedAsset> page;
  platform::KeyInjector& injector;
  platform::TrayHost& trays;
  // The desktop's shortcut keys and clipboard; X11's key grab and GTK's clipboard when unset.
  platform::GlobalShortcut* shortcut_keys = nullptr;
  platform::Clipboard* clipboard = nullptr;
  // What the desktop offers and the consent it asks for; an X11 session's when unset.
  platform::DesktopAccess* desktop_access = nullptr;
  // Lines for the diagnostic log at start: the platform chosen and each seam's implementation.
  std::vector<std::string> startup_log = {};
  // Why Tavro cannot work on this desktop, which the command trigger answers, and the tray
  // status that says so in place of "ready"; both empty where it can work.
  std::string unusable = {};
  std::string unusable_status = {};
  // Calls its argument on the main thread once the desktop has bound the shortcut (true) or
  // not (false); unset where the binding is Tavro's own.
  std::function<void(std::function<void(bool bound)>)> watch_shortcut_binding = nullptr;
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
