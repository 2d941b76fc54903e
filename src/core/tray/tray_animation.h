#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/host/app_handle.h"
#include "core/ports/main_loop.h"
#include "core/ports/tray.h"

namespace tavro::tray {

inline constexpr int kWorkingFrameCount = 8;

// The tray's working animation: a thread of its own posts the frames to the main loop in turn,
// and only the main loop touches the tray.
class Animation {
 public:
  Animation(AppHandle& app, platform::MainLoop& main_loop, std::string_view tray_id)
      : app_(app), main_loop_(main_loop), tray_id_(tray_id) {}
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // Stops a running animation and starts a new one at frame 0 on a thread of its own; fails only
  // when no thread can be started, and then no animation runs.
  platform::TrayResult start();
  // Tells the running animation, if any, to end; returns at once. A frame that the old animation
  // already posted to the main loop is dropped there, so it never replaces a later icon.
  void stop();
  // Whether an animation was started and not stopped since.
  bool running() const;
  // Animation threads that have not yet ended; a stopped thread leaves within one frame period.
  int live_threads() const { return live_->load(); }
  // The time between two frames of the animations started from now on.
  void set_frame_period(std::chrono::milliseconds period) { frame_period_ = period; }

 private:
  AppHandle& app_;
  platform::MainLoop& main_loop_;
  std::string tray_id_;
  std::chrono::milliseconds frame_period_{120};
  // Guards only putting the running animation's stop flag in and taking it out.
  mutable std::mutex lock_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace tavro::tray
