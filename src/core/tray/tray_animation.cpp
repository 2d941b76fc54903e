#include "core/tray/tray_animation.h"

#include <iostream>
#include <system_error>
#include <thread>

namespace tavro::tray {
namespace {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Runs on the main loop. Stopping also happens on the main loop, so a frame that reaches the
// loop after its animation was stopped sees the flag and leaves the new status's icon alone.
void show_frame(AppHandle& app, const std::string& tray_id, const std::atomic<bool>& stop,
                int frame) {
  if (stop.load()) return;
  platform::Tray* tray = app.trays.find_tray(tray_id);
  if (!tray) return;
  if (auto shown = tray->set_icon(platform::working_frame(frame)); !shown) {
    std::cerr << "Kunne ikke ændre tray-ikon: " << shown.error() << '\n';
  }
}

void run_animation(AppHandle& app, platform::MainLoop& loop, const std::string& tray_id,
                   const StopFlag& stop, const std::shared_ptr<std::atomic<int>>& live,
                   std::chrono::milliseconds period) {
  int frame = 0;
  while (!stop->load()) {
    loop.post([&app, tray_id, stop, frame] { show_frame(app, tray_id, *stop, frame); });
    frame = (frame + 1) % kWorkingFrameCount;
    std::this_thread::sleep_for(period);
  }
  live->fetch_sub(1);
}

}  // namespace

platform::TrayResult Animation::start() {
  stop();
  auto stop_flag = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(lock_);
    stop_ = stop_flag;
  }
  live_->fetch_add(1);
  try {
    std::thread(run_animation, std::ref(app_), std::ref(main_loop_), tray_id_, stop_flag, live_,
                frame_period_)
        .detach();
  } catch (const std::system_error& error) {
    live_->fetch_sub(1);
    stop();
    return tl::unexpected(std::string("Kunne ikke starte tray-animationen: ") + error.what());
  }
  return {};
}

void Animation::stop() {
  StopFlag stop_flag;
  {
    std::lock_guard lock(lock_);
    stop_flag = std::move(stop_);
    stop_.reset();
  }
  if (stop_flag) stop_flag->store(true);
}

bool Animation::running() const {
  std::lock_guard lock(lock_);
  return stop_ != nullptr;
}

}  // namespace tavro::tray
