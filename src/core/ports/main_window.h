#pragma once

#include <string>

#include <tl/expected.hpp>

namespace tavro::platform {

using WindowResult = tl::expected<void, std::string>;

// The one main window that holds the page.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Makes the window visible; does not restore a minimised window.
  virtual WindowResult show() = 0;
  // Makes the window invisible.
  virtual WindowResult hide() = 0;
  // Restores a minimised window; no effect otherwise.
  virtual WindowResult unminimize() = 0;
  // Brings a visible, non-minimised window to the front with the keyboard focus.
  virtual WindowResult set_focus() = 0;
};

// Looks up the application's windows by label.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // The window with this label, or nullptr when there is none.
  virtual MainWindow* find_window(std::string_view label) = 0;
};

}  // namespace tavro::platform
