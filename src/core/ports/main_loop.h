#pragma once

#include <functional>

namespace tavro::platform {

// The GUI main loop. GTK and the tray may only be touched from it.
class MainLoop {
 public:
  virtual ~MainLoop() = default;
  // Runs <work> on the main loop soon; safe to call from any thread.
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace tavro::platform
