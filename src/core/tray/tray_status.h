#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "core/app/app_handle.h"
#include "platform/main_loop.h"
#include "platform/tray.h"

namespace tavro::tray {

inline constexpr char kTrayId[] = "tavro-tray";

// The host's one managed state: what set_tray_status and the menu handler need to change the
// tray. Registered once at start-up and alive until the process ends.
class TrayStatus {
 public:
  TrayStatus(AppHandle& app, platform::MainLoop& main_loop,
             std::shared_ptr<platform::MenuItem> status_item,
             std::shared_ptr<platform::MenuItem> cancel_item)
      : app_handle(app),
        main_loop(main_loop),
        status_item(std::move(status_item)),
        cancel_item(std::move(cancel_item)) {}

  AppHandle& app_handle;
  // The animation thread reaches the tray only through this loop.
  platform::MainLoop& main_loop;
  std::shared_ptr<platform::MenuItem> status_item;
  std::shared_ptr<platform::MenuItem> cancel_item;
  // Present while the working animation runs; the lock guards only putting it in and taking it out.
  std::mutex animation_lock;
  std::shared_ptr<std::atomic<bool>> animation_stop;

  // Ends the host's side of a run when the stop item is chosen, before the page hears of it, so
  // that no paste can slip in while the page's event is on its way. Set once by the composition
  // root.
  std::function<void()> stop_run;

  // Time between two working frames.
  std::chrono::milliseconds frame_period{120};
  // Animation threads that have not yet ended; a stopped thread leaves within one frame period.
  std::shared_ptr<std::atomic<int>> live_animations = std::make_shared<std::atomic<int>>(0);
};

}  // namespace tavro::tray
