#pragma once

#include <string>

#include <tl/expected.hpp>

#include "core/config/app_config.h"
#include "core/host/app_handle.h"
#include "core/host/state_registry.h"
#include "core/ports/main_loop.h"

namespace tavro::window {

// The start-up routine, run once on the main loop after the hidden window exists: shows and
// focuses the window while the onboarding is not complete, then creates the tray and registers
// TrayStatus for the product <identity>. Any error is fatal to the process.
tl::expected<void, std::string> run_startup_routine(AppHandle& app, platform::MainLoop& main_loop,
                                                    StateRegistry& state,
                                                    const config::ProductIdentity& identity);

}  // namespace tavro::window
