#pragma once

#include "core/ports/desktop_notifier.h"
#include "core/ports/event_emitter.h"
#include "core/ports/folders.h"
#include "core/ports/main_window.h"
#include "core/ports/opener.h"
#include "core/ports/process_control.h"
#include "core/ports/tray.h"

namespace tavro {

// What host code may ask of the running application: its windows, folders, events, tray,
// opener, process and desktop notifications. The composition root fills it with the platform's
// implementations.
struct AppHandle {
  platform::Folders& folders;
  platform::WindowHost& windows;
  platform::EventEmitter& events;
  platform::TrayHost& trays;
  platform::Opener& opener;
  platform::ProcessControl& process;
  platform::DesktopNotifier& notifier;
};

}  // namespace tavro
