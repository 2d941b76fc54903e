#pragma once

#include "platform/event_emitter.h"
#include "platform/folders.h"
#include "platform/main_window.h"
#include "platform/opener.h"
#include "platform/process_control.h"
#include "platform/tray.h"

namespace tavro {

// What host code may ask of the running application: its windows, folders, events, tray,
// opener and process. The composition root fills it with the platform's implementations.
struct AppHandle {
  platform::Folders& folders;
  platform::WindowHost& windows;
  platform::EventEmitter& events;
  platform::TrayHost& trays;
  platform::Opener& opener;
  platform::ProcessControl& process;
};

}  // namespace tavro
