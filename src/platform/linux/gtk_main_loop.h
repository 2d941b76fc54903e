#pragma once

#include "platform/main_loop.h"

namespace tavro::linux_backend {

// Posts work to the GLib default main context, which GTK runs on the main thread.
class GtkMainLoop final : public platform::MainLoop {
 public:
  void post(std::function<void()> work) override;
};

}  // namespace tavro::linux_backend
