#pragma once

#include <memory>
#include <mutex>

namespace tavro {

namespace tray {
class TrayStatus;
}

// The host's managed state. TrayStatus is registered once, by the start-up routine, and lives
// until the process ends.
class StateRegistry {
 public:
  // Registers the tray state; a second registration is ignored.
  void register_tray_status(std::shared_ptr<tray::TrayStatus> status) {
    std::lock_guard lock(mutex_);
    if (!tray_status_) tray_status_ = std::move(status);
  }
  // The registered tray state, or nullptr before the start-up routine registered it.
  std::shared_ptr<tray::TrayStatus> tray_status() const {
    std::lock_guard lock(mutex_);
    return tray_status_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<tray::TrayStatus> tray_status_;
};

}  // namespace tavro
