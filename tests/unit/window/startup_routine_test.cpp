#include "core/window/startup_routine.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/window/onboarding.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_main_loop.h"

namespace tavro::window {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

class StartupRoutineTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove_all(root); }
  void mark_onboarding_complete() {
    fs::create_directories(root / "data");
    std::ofstream(root / "data" / "onboarding_complete") << "completed";
  }

  fs::path root = fs::path(::testing::TempDir()) / "startup_routine";
  fake::FakeApp app{root};
  StateRegistry state;
  fake::FakeMainLoop loop;
};

TEST_F(StartupRoutineTest, FirstRunShowsAndFocusesThenInstallsTheTray) {
  ASSERT_TRUE(run_startup_routine(app.handle, loop, state, config::app_config().identity));
  EXPECT_EQ(app.windows.window->calls, (Calls{"show", "focus"}));
  EXPECT_TRUE(app.windows.window->focused);
  EXPECT_TRUE(app.trays.tray.has_value());
  EXPECT_NE(state.tray_status(), nullptr);
}

TEST_F(StartupRoutineTest, LaterRunsLeaveTheWindowHidden) {
  mark_onboarding_complete();
  ASSERT_TRUE(run_startup_routine(app.handle, loop, state, config::app_config().identity));
  EXPECT_TRUE(app.windows.window->calls.empty());
  EXPECT_TRUE(app.trays.tray.has_value());
  EXPECT_NE(state.tray_status(), nullptr);
}

TEST_F(StartupRoutineTest, FailuresStopTheRoutine) {
  struct Case {
    const char* what;
    std::function<void(fake::FakeApp&)> break_it;
    const char* error;
    bool tray_created;
  };
  const Case cases[] = {
      {"showing fails", [](fake::FakeApp& a) { a.windows.window->show_error = "no show"; },
       "no show", false},
      {"focusing fails", [](fake::FakeApp& a) { a.windows.window->focus_error = "no focus"; },
       "no focus", false},
      {"the tray fails", [](fake::FakeApp& a) { a.trays.create_error = "no tray"; }, "no tray",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::FakeApp fresh{root};
    StateRegistry fresh_state;
    c.break_it(fresh);
    const auto result =
        run_startup_routine(fresh.handle, loop, fresh_state, config::app_config().identity);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(fresh.trays.tray.has_value(), c.tray_created);
    EXPECT_EQ(fresh_state.tray_status(), nullptr);
  }
}

TEST_F(StartupRoutineTest, MissingWindowOnFirstRunStillInstallsTheTray) {
  app.windows.window.reset();
  ASSERT_TRUE(run_startup_routine(app.handle, loop, state, config::app_config().identity));
  EXPECT_NE(state.tray_status(), nullptr);
}

}  // namespace
}  // namespace tavro::window
