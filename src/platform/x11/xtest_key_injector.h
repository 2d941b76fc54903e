#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "core/ports/key_injector.h"
#include "platform/x11/x11_input_watch.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for Display

namespace tavro::x11_backend {

// Injects key events through the XTest extension on a display connection of its own, the one X
// connection that may be used off the main thread.
class XTestKeyInjector final : public platform::KeyInjector {
 public:
  // Connects to $DISPLAY; fails when no X server answers or the server lacks XTest, XFixes or
  // XInput 2.2.
  static tl::expected<std::unique_ptr<XTestKeyInjector>, std::string> open();
  ~XTestKeyInjector() override;
  XTestKeyInjector(const XTestKeyInjector&) = delete;
  XTestKeyInjector& operator=(const XTestKeyInjector&) = delete;

  // Injects every record, or none when one of them has no key on the current keyboard map or
  // the shortcut's R is still held; answers how many events the server has processed.
  unsigned submit(std::span<const platform::KeyRecord> records) override;
  const char* platform_name() const override { return "X11"; }
  // Polls the keyboard until Ctrl, Shift and R are all up, for at most about one second or until
  // <stopped>; a modifier still down then needs releasing and time to settle.
  platform::ModifierRelease await_shortcut_release(const platform::StopRequested& stopped) override;
  // The focused window, and the presses that the input watch has counted.
  platform::InputTarget current_target() override { return watch_->target(); }
  // What a StatusNotifier panel's report of the user at Tavro's item calls, from any thread: the
  // input watch takes the latest click back (X11InputWatch::claim_latest_click). Harmless once
  // the injector is gone.
  std::function<void()> panel_click_report() const {
    return [watch = std::weak_ptr<X11InputWatch>(watch_)] {
      if (const auto alive = watch.lock()) alive->claim_latest_click();
    };
  }

 private:
  XTestKeyInjector(_XDisplay* display, std::unique_ptr<X11InputWatch> watch)
      : display_(display), watch_(std::move(watch)) {}
  _XDisplay* display_;
  std::shared_ptr<X11InputWatch> watch_;  // shared with the panel's reports
};

}  // namespace tavro::x11_backend
