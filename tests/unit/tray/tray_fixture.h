#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/host/state_registry.h"
#include "core/tray/tray_setup.h"
#include "core/tray/tray_status.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_main_loop.h"

namespace tavro::tray {

// A tray installed on fakes. Every test ends with no animation thread left, so that no thread
// outlives the fakes it points at.
class TrayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        install_tray(app.handle, loop, registry, config::app_config().identity).has_value());
    status = registry.tray_status();
    ASSERT_NE(status, nullptr);
  }
  void TearDown() override {
    status->stop_animation();
    EXPECT_TRUE(wait_for_live_animations(0));
  }

  fake::FakeMenuItem& status_item() { return *app.trays.items.at(0); }
  fake::FakeMenuItem& cancel_item() { return *app.trays.items.at(1); }
  fake::FakeTray& tray() { return *app.trays.tray; }
  bool animating() { return status->animating(); }
  // True once exactly <count> animation threads are alive; false after two seconds.
  bool wait_for_live_animations(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (status->live_animations() != count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  fake::FakeApp app{::testing::TempDir() + "/tray"};
  fake::FakeMainLoop loop;
  StateRegistry registry;
  std::shared_ptr<TrayStatus> status;
};

}  // namespace tavro::tray
