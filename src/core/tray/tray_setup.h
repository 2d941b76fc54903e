#pragma once

#include <string>

#include <tl/expected.hpp>

#include "core/config/app_config.h"
#include "core/host/app_handle.h"
#include "core/host/state_registry.h"
#include "core/ports/main_loop.h"

namespace tavro::tray {

// Creates the tray icon "tavro-tray" with its menu and registers TrayStatus; fails with the
// tray's or menu's error, which ends the start-up. <main_loop> carries the animation's frames;
// the menu's website item opens <identity>'s website, so <identity> outlives the tray.
tl::expected<void, std::string> install_tray(AppHandle& app, platform::MainLoop& main_loop,
                                             StateRegistry& state,
                                             const config::ProductIdentity& identity);

}  // namespace tavro::tray
