#include "core/window/startup_routine.h"

#include "core/tray/tray_setup.h"
#include "core/window/main_window_control.h"
#include "core/window/onboarding.h"

namespace tavro::window {

tl::expected<void, std::string> run_startup_routine(AppHandle& app, platform::MainLoop& main_loop,
                                                    StateRegistry& state,
                                                    const config::ProductIdentity& identity) {
  if (!is_onboarding_complete(app)) {
    // The window was just created and cannot be minimised yet, so it is not restored first.
    if (auto shown = bring_main_window_forward(app); !shown) return shown;
  }
  return tray::install_tray(app, main_loop, state, identity);
}

}  // namespace tavro::window
