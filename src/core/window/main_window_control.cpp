#include "core/window/main_window_control.h"

namespace tavro::window {

tl::expected<void, std::string> show_main_window(AppHandle& app) {
  platform::MainWindow* window = app.windows.find_window(kMainWindowLabel);
  if (window == nullptr) return tl::unexpected(std::string(kMainWindowMissing));
  (void)window->unminimize();  // a window that cannot be restored is still shown
  if (auto shown = window->show(); !shown) return shown;
  return window->set_focus();
}

tl::expected<void, std::string> hide_main_window(AppHandle& app) {
  platform::MainWindow* window = app.windows.find_window(kMainWindowLabel);
  if (window == nullptr) return {};
  return window->hide();
}

tl::expected<void, std::string> bring_main_window_forward(AppHandle& app) {
  platform::MainWindow* window = app.windows.find_window(kMainWindowLabel);
  if (window == nullptr) return {};
  if (auto shown = window->show(); !shown) return shown;
  return window->set_focus();
}

CloseDecision on_window_event(AppHandle& app, WindowEvent event) {
  if (event != WindowEvent::kCloseRequested) return CloseDecision::kAllow;
  if (platform::MainWindow* window = app.windows.find_window(kMainWindowLabel)) {
    (void)window->hide();  // the close is refused either way; nothing to report to
  }
  return CloseDecision::kRefuse;
}

}  // namespace tavro::window
