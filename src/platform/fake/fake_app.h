/*
 * Gathers every fake an AppHandle needs into one object whose handle points at them, so a test
 * drives the handle and then inspects or rigs each fake directly.
 */
#pragma once

#include <filesystem>

#include "core/host/app_handle.h"
#include "platform/fake/fake_desktop_notifier.h"
#include "platform/fake/fake_event_emitter.h"
#include "platform/fake/fake_folders.h"
#include "platform/fake/fake_opener.h"
#include "platform/fake/fake_process_control.h"
#include "platform/fake/fake_tray_host.h"
#include "platform/fake/fake_window_host.h"

namespace tavro::fake {

// Every fake that an AppHandle needs, wired together for one test.
struct FakeApp {
  explicit FakeApp(std::filesystem::path root) : folders(std::move(root)) {}
  FakeFolders folders;
  FakeWindowHost windows;
  FakeEventEmitter events;
  FakeTrayHost trays;
  FakeOpener opener;
  FakeProcessControl process;
  FakeDesktopNotifier notifier;
  // Declared last because members initialise in declaration order; placed earlier, it would take
  // references to fakes not yet constructed.
  AppHandle handle{folders, windows, events, trays, opener, process, notifier};
};

}  // namespace tavro::fake
