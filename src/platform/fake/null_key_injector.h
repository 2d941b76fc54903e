#pragma once

#include "core/ports/key_injector.h"

namespace tavro::fake {

// Injects nothing and says so: every submission answers 0 inserted. For shell runs that never
// send keystrokes (the probe and the start-up benchmark).
class NullKeyInjector final : public platform::KeyInjector {
 public:
  unsigned submit(std::span<const platform::KeyRecord>) override { return 0; }
  const char* platform_name() const override { return "X11"; }
  platform::InputTarget current_target() override { return {}; }
};

}  // namespace tavro::fake
