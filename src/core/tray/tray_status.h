#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/host/app_handle.h"
#include "core/ports/main_loop.h"
#include "core/ports/tray.h"
#include "core/tray/status_table.h"
#include "core/tray/tray_animation.h"

namespace tavro::tray {

inline constexpr char kTrayId[] = "tavro-tray";

// The host's one managed state: the tray menu's status line and stop item, the icon and the
// working animation, changed only through the calls below. Registered once at start-up and alive
// until the process ends.
class TrayStatus {
 public:
  TrayStatus(AppHandle& app, platform::MainLoop& main_loop,
             std::shared_ptr<platform::MenuItem> status_item,
             std::shared_ptr<platform::MenuItem> cancel_item)
      : app_(app),
        status_item_(std::move(status_item)),
        cancel_item_(std::move(cancel_item)),
        animation_(app, main_loop, kTrayId) {}

  // Shows <value> in the menu's status line, the stop item, the tooltip and the icon, and starts
  // or stops the working animation. Steps run in a fixed order and the first failing one ends the
  // call with its error, keeping what the earlier steps did. Without a tray only the menu changes.
  platform::TrayResult show(std::string_view value);
  // A lasting condition that "ready" must not hide (a shortcut the desktop did not bind, a
  // desktop where Tavro cannot work): from now on "ready" shows <value>; empty clears it.
  void stand_in_for_ready(std::string value) { in_place_of_ready_ = std::move(value); }
  // Shows "ready" with <line> in place of its text in the status line and the tooltip, as show()
  // does.
  platform::TrayResult show_ready_with(std::string_view line);
  // The menu's stop item: ends the host's side of the run and shows "cancelled" whatever fails
  // on the way, then tells the page. Does nothing unless a run is under way and stops: between
  // runs, and once the run's paste has gone out, there is nothing to stop.
  void cancel();
  // Whether the working status is shown, that is a run is under way.
  bool working() const { return working_; }
  // How many runs have begun (turned the tray to working) so far.
  std::uint64_t runs_begun() const { return runs_begun_; }
  // Ends the working animation, if any, and leaves the menu and the icon as they are.
  void stop_animation() { animation_.stop(); }
  // Whether the working animation runs.
  bool animating() const { return animation_.running(); }
  // Animation threads that have not yet ended; a stopped one leaves within one frame period.
  int live_animations() const { return animation_.live_threads(); }
  // The time between two working frames of the animations started from now on.
  void set_frame_period(std::chrono::milliseconds period) { animation_.set_frame_period(period); }
  // Set once by the composition root: ends the host's side of a run when the stop item is chosen,
  // before the page hears of it, so that no paste can slip in while the page's event is on its
  // way. It answers false when the run's paste had gone out already.
  void set_stop_run(std::function<bool()> stop_run) { stop_run_ = std::move(stop_run); }
  // Set once by the composition root: <tray_shown> answers whether a panel shows the icon now.
  // While it answers false, an error status also goes to a desktop notification, once per error
  // in a row; unset, nothing is notified.
  void notify_errors_without_tray(std::function<bool()> tray_shown) {
    tray_shown_ = std::move(tray_shown);
  }
  // The application whose tray this is.
  AppHandle& app() const { return app_; }

 private:
  enum class OnFailure { kStop, kGoOn };
  // The one ordered sequence that shows <look>; with kGoOn every step runs and the first
  // failure is answered.
  platform::TrayResult apply(const StatusLook& look, OnFailure policy);
  // Tells the desktop of <look> when it is an error that no tray icon shows.
  void notify_if_unseen(const StatusLook& look);

  AppHandle& app_;
  std::shared_ptr<platform::MenuItem> status_item_;
  std::shared_ptr<platform::MenuItem> cancel_item_;
  Animation animation_;
  std::function<bool()> stop_run_;
  std::function<bool()> tray_shown_;
  std::string last_notified_;
  std::string in_place_of_ready_;
  bool working_ = false;
  std::uint64_t runs_begun_ = 0;
};

}  // namespace tavro::tray
