#pragma once

#include "core/ports/main_loop.h"

namespace tavro::linux_backend {

// The GLib default main context, which GTK runs; posted work runs there as a one-shot source at
// default priority.
class GlibMainLoop final : public platform::MainLoop {
 public:
  void post(std::function<void()> work) override;
};

}  // namespace tavro::linux_backend
