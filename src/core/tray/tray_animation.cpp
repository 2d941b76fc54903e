#include "core/tray/tray_animation.h"

#include <iostream>
#include <system_error>
#include <thread>

namespace tavro::tray {
namespace {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Runs on the main loop. Stopping also happens on the main loop, so a frame that reaches the
// loop after its animation was stopped sees the flag and leaves the new status's icon alone.
void show_frame(AppHandle& app, const std::atomic<bool>& stop, int frame) {
  if (stop.load()) return;
  platform::Tray* tray = app.trays.find_tray(kTrayId);
  if (!tray) return;
  if (auto shown = tray->set_icon(platform::working_frame(frame)); !shown) {
    std::cerr << "Kunne ikke ændre tray-ikon: " << shown.error() << '\n';
  }
}

void run_animation(AppHandle& app, platform::MainLoop& loop, const StopFlag& stop,
                   const std::shared_ptr<std::atomic<int>>& live,
                   std::chrono::milliseconds period) {
  int frame = 0;
  while (!stop->load()) {
    loop.post([&app, stop, frame] { show_frame(app, *stop, frame); });
    frame = (frame + 1) % kWorkingFrameCount;
    std::this_thread::sleep_for(period);
  }
  live->fetch_sub(1);
}

}  // namespace

tl::expected<void, std::string> start_animation(TrayStatus& status) {
  stop_animation(status);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(status.animation_lock);
    status.animation_stop = stop;
  }
  status.live_animations->fetch_add(1);
  try {
    std::thread(run_animation, std::ref(status.app_handle), std::ref(status.main_loop), stop,
                status.live_animations, status.frame_period)
        .detach();
  } catch (const std::system_error& error) {
    status.live_animations->fetch_sub(1);
    stop_animation(status);
    return tl::unexpected(std::string("Kunne ikke starte tray-animationen: ") + error.what());
  }
  return {};
}

void stop_animation(TrayStatus& status) {
  StopFlag stop;
  {
    std::lock_guard lock(status.animation_lock);
    stop = std::move(status.animation_stop);
    status.animation_stop.reset();
  }
  if (stop) stop->store(true);
}

}  // namespace tavro::tray
