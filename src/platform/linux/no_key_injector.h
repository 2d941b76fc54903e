#pragma once

#include <span>

#include "core/ports/key_injector.h"

namespace tavro::linux_backend {

// Injects nothing and says so: every submission answers 0 inserted, so the keystroke command
// reports "<platform> sendte kun 0 af 4 tastetryk". It stands in where the desktop offers no key
// injection, and in shell runs that must type into no window (the probe and the benchmarks).
class NoKeyInjector final : public platform::KeyInjector {
 public:
  // <platform_name> is the name in the short-count message ("X11", "Wayland").
  explicit NoKeyInjector(const char* platform_name) : platform_name_(platform_name) {}
  unsigned submit(std::span<const platform::KeyRecord>) override { return 0; }
  const char* platform_name() const override { return platform_name_; }
  platform::InputTarget current_target() override { return {}; }

 private:
  const char* platform_name_;
};

}  // namespace tavro::linux_backend
