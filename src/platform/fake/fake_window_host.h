#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ports/main_window.h"

namespace tavro::fake {

// A window that records the operations made on it; each one can be made to fail.
class FakeWindow final : public platform::MainWindow {
 public:
  platform::WindowResult show() override {
    return record("show", show_error, [&] { visible = true; });
  }
  platform::WindowResult hide() override {
    return record("hide", hide_error, [&] { visible = false; });
  }
  platform::WindowResult unminimize() override {
    return record("unminimize", unminimize_error, [&] { minimized = false; });
  }
  platform::WindowResult set_focus() override {
    return record("focus", focus_error, [&] { focused = visible && !minimized; });
  }

  bool visible = false;
  bool minimized = false;
  bool focused = false;
  std::vector<std::string> calls;
  std::optional<std::string> show_error, hide_error, unminimize_error, focus_error;

 private:
  template <typename Effect>
  platform::WindowResult record(const char* name, const std::optional<std::string>& error,
                                Effect effect) {
    calls.emplace_back(name);
    if (error) return tl::unexpected(*error);
    effect();
    return {};
  }
};

// Holds the one window "main", or none when <window> is empty.
class FakeWindowHost final : public platform::WindowHost {
 public:
  platform::MainWindow* find_window(std::string_view label) override {
    return (label == "main" && window) ? &*window : nullptr;
  }
  std::optional<FakeWindow> window{std::in_place};
};

}  // namespace tavro::fake
