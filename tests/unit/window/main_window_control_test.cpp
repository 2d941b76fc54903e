#include "core/window/main_window_control.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_app.h"

namespace tavro::window {
namespace {

using Calls = std::vector<std::string>;

class MainWindowControlTest : public ::testing::Test {
 protected:
  fake::FakeApp app{::testing::TempDir() + "/window_control"};
  fake::FakeWindow& window() { return *app.windows.window; }
};

TEST_F(MainWindowControlTest, ShowRestoresShowsAndFocusesInThatOrder) {
  window().minimized = true;
  ASSERT_TRUE(show_main_window(app.handle));
  EXPECT_EQ(window().calls, (Calls{"unminimize", "show", "focus"}));
  EXPECT_TRUE(window().visible);
  EXPECT_FALSE(window().minimized);
  EXPECT_TRUE(window().focused);
}

TEST_F(MainWindowControlTest, ShowFailures) {
  struct Case {
    const char* what;
    std::optional<std::string> fake::FakeWindow::*error;
    bool fails;
    Calls calls;
  };
  const Case cases[] = {
      {"restoring fails: ignored",
       &fake::FakeWindow::unminimize_error,
       false,
       {"unminimize", "show", "focus"}},
      {"showing fails: no focus", &fake::FakeWindow::show_error, true, {"unminimize", "show"}},
      {"focusing fails", &fake::FakeWindow::focus_error, true, {"unminimize", "show", "focus"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app.windows.window.emplace();
    window().*c.error = "window error";
    const auto result = show_main_window(app.handle);
    EXPECT_EQ(result.has_value(), !c.fails);
    if (!result) {
      EXPECT_EQ(result.error(), "window error");
    }
    EXPECT_EQ(window().calls, c.calls);
  }
}

TEST_F(MainWindowControlTest, MissingWindow) {
  app.windows.window.reset();
  const auto shown = show_main_window(app.handle);
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "Kunne ikke finde Tavro-hovedvinduet");
  EXPECT_TRUE(hide_main_window(app.handle)) << "nothing to hide is not an error";
  EXPECT_TRUE(bring_main_window_forward(app.handle));
  EXPECT_EQ(on_window_event(app.handle, WindowEvent::kCloseRequested), CloseDecision::kRefuse);
}

TEST_F(MainWindowControlTest, HideAnswersTheWindowError) {
  window().visible = true;
  ASSERT_TRUE(hide_main_window(app.handle));
  EXPECT_FALSE(window().visible);
  ASSERT_TRUE(hide_main_window(app.handle)) << "hiding a hidden window succeeds";
  window().hide_error = "cannot hide";
  EXPECT_EQ(hide_main_window(app.handle).error(), "cannot hide");
}

TEST_F(MainWindowControlTest, BringingForwardDoesNotRestoreAMinimisedWindow) {
  window().visible = true;
  window().minimized = true;
  ASSERT_TRUE(bring_main_window_forward(app.handle));
  EXPECT_EQ(window().calls, (Calls{"show", "focus"}));
  EXPECT_TRUE(window().minimized);
}

TEST_F(MainWindowControlTest, CloseRequestIsRefusedAndHidesEvenWhenHidingFails) {
  window().visible = true;
  EXPECT_EQ(on_window_event(app.handle, WindowEvent::kCloseRequested), CloseDecision::kRefuse);
  EXPECT_FALSE(window().visible);

  window().visible = true;
  window().hide_error = "cannot hide";
  EXPECT_EQ(on_window_event(app.handle, WindowEvent::kCloseRequested), CloseDecision::kRefuse);
}

TEST_F(MainWindowControlTest, OtherEventsAreLeftAlone) {
  window().visible = true;
  EXPECT_EQ(on_window_event(app.handle, WindowEvent::kOther), CloseDecision::kAllow);
  EXPECT_TRUE(window().calls.empty());
  EXPECT_TRUE(window().visible);
}

}  // namespace
}  // namespace tavro::window
