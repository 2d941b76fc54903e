#pragma once

#include <string>

#include <tl/expected.hpp>

#include "core/app/app_handle.h"
#include "core/app/state_registry.h"

namespace tavro::tray {

// Creates the tray icon "tavro-tray" with its menu and registers TrayStatus; fails with the
// tray's or menu's error, which ends the start-up.
tl::expected<void, std::string> install_tray(AppHandle& app, StateRegistry& state);

}  // namespace tavro::tray
