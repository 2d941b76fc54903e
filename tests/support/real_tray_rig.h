#pragma once
// The real tray (the indicator, or its XEmbed fallback) installed with fakes for everything else
// it touches, for the tests, demos and benchmarks that need a tray on a display.
#include <string>

#include <tl/expected.hpp>

#include "core/host/app_handle.h"
#include "core/host/state_registry.h"
#include "core/tray/tray_status.h"
#include "platform/fake/fake_desktop_notifier.h"
#include "platform/fake/fake_event_emitter.h"
#include "platform/fake/fake_folders.h"
#include "platform/fake/fake_opener.h"
#include "platform/fake/fake_process_control.h"
#include "platform/fake/fake_window_host.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/indicator_tray_host.h"

namespace tavro::test_support {

struct RealTrayRig {
  // Installs the tray with icons of `icon_size` pixels; GTK must be initialised first.
  explicit RealTrayRig(int icon_size = 64);

  // The registered tray status (valid once `installed` holds).
  tray::TrayStatus& status() { return *state.tray_status(); }

  fake::FakeFolders folders{"/tmp"};
  fake::FakeWindowHost windows;
  fake::FakeEventEmitter events;
  fake::FakeOpener opener;
  fake::FakeProcessControl process;
  fake::FakeDesktopNotifier notifier;
  linux_backend::IndicatorTrayHost trays;
  linux_backend::GlibMainLoop loop;
  AppHandle app{folders, windows, events, trays, opener, process, notifier};
  StateRegistry state;
  tl::expected<void, std::string> installed;
};

// Runs the GTK main loop for `seconds`, then returns.
void run_gtk_for(int seconds);

}  // namespace tavro::test_support
