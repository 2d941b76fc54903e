#pragma once

#include <string>

#include <tl/expected.hpp>

#include "core/host/app_handle.h"

namespace tavro::window {

inline constexpr char kMainWindowLabel[] = "main";
inline constexpr char kMainWindowMissing[] = "Kunne ikke finde Tavro-hovedvinduet";

// Restores, shows and focuses the main window; fails with "Kunne ikke finde
// Tavro-hovedvinduet" when it does not exist, or with the window's error.
tl::expected<void, std::string> show_main_window(AppHandle& app);

// Hides the main window; succeeds when there is no window to hide.
tl::expected<void, std::string> hide_main_window(AppHandle& app);

// Shows and focuses the main window without restoring it; does nothing when it does not exist.
tl::expected<void, std::string> bring_main_window_forward(AppHandle& app);

enum class WindowEvent { kCloseRequested, kOther };
enum class CloseDecision { kAllow, kRefuse };

// The window-event listener: a close request only hides the window (the tray keeps the process
// alive), so it is refused; every other event is left alone.
CloseDecision on_window_event(AppHandle& app, WindowEvent event);

}  // namespace tavro::window
