#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/app/app_handle.h"
#include "platform/tray.h"

namespace tavro::tray {

inline constexpr char kTrayId[] = "tavro-tray";

// The host's one managed state: what set_tray_status and the menu handler need to change the
// tray. Registered once at start-up and alive until the process ends.
class TrayStatus {
 public:
  TrayStatus(AppHandle& app, std::shared_ptr<platform::MenuItem> status_item,
             std::shared_ptr<platform::MenuItem> cancel_item)
      : app_handle(app), status_item(std::move(status_item)), cancel_item(std::move(cancel_item)) {}

  AppHandle& app_handle;
  std::shared_ptr<platform::MenuItem> status_item;
  std::shared_ptr<platform::MenuItem> cancel_item;
  // Present while the working animation runs; the lock guards only putting it in and taking it out.
  std::mutex animation_lock;
  std::shared_ptr<std::atomic<bool>> animation_stop;
};

}  // namespace tavro::tray
