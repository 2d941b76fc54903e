/*
 * Checks the tray menu that install_tray sets up on the fakes of TrayFixture; choose() calls the
 * fake tray's menu handler with an item id, as a click would. The stop item asks the host's stop
 * callback only while the status shows working. Only when that callback answers true does it show
 * the stopped status, reset the icon, disable itself and emit tavro-cancel-correction. The screen
 * items emit navigate before showing the main window, about opens the website, quit exits with
 * code 0, and unknown ids do nothing.
 */
#include "core/tray/tray_menu.h"

#include <gmock/gmock.h>

#include "core/tray/tray_status.h"
#include "tray_fixture.h"

namespace tavro::tray {
namespace {

using platform::TrayImage;
using ::testing::ElementsAre;

class TrayMenuTest : public TrayFixture {
 protected:
  void choose(std::string_view id) { app.trays.handler(id); }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& event : app.events.events()) names.push_back(event.name);
    return names;
  }
};

TEST_F(TrayMenuTest, StopSaysStoppedOnlyWhenItStoppedSomething) {
  struct Case {
    const char* name;
    const char* shown;    // the status when the stop item is chosen
    bool paste_went_out;  // what the host's side of the run answers
    bool stops;
  };
  const Case cases[] = {
      {"a run under way", "working", false, true},
      {"a run whose paste went out", "working", true, false},
      {"idle and ready (a greyed-out item)", "ready", false, false},
      {"idle after an error", "error-copy", false, false},
      {"idle after a stop", "cancelled", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t events_before = app.events.events().size();
    int host_stops = 0;
    // Counts the calls and answers true unless the case's paste already went out.
    status->set_stop_run([&] {
      ++host_stops;
      return !c.paste_went_out;
    });
    ASSERT_TRUE(status->show(c.shown).has_value());
    const std::string shown_text = status_item().text;

    choose("cancel");

    if (c.stops) {
      EXPECT_EQ(status_item().text, "■ Rettelsen blev stoppet");
      EXPECT_EQ(tray().icon, TrayImage::kReady);
      EXPECT_FALSE(cancel_item().enabled);
      ASSERT_EQ(app.events.events().size(), events_before + 1);
      EXPECT_EQ(app.events.events().back().name, "tavro-cancel-correction");
      EXPECT_TRUE(app.events.events().back().payload.is_null());
    } else {
      EXPECT_EQ(status_item().text, shown_text);
      EXPECT_EQ(app.events.events().size(), events_before);
    }
    // The host's side is asked only while a run is under way.
    EXPECT_EQ(host_stops, std::string_view(c.shown) == "working" ? 1 : 0);
    // Ends the animation that a working case starts, so the next case begins with a still tray and
    // TearDown finds no animation thread alive.
    status->stop_animation();
  }
}

TEST_F(TrayMenuTest, StopEndsTheHostsRunBeforeThePageHearsOfIt) {
  std::vector<std::size_t> events_before_stop;
  status->set_stop_run([&] {
    events_before_stop.push_back(app.events.events().size());
    return true;
  });
  ASSERT_TRUE(status->show("working").has_value());
  choose("cancel");
  // The callback saw no event yet, so the host's run is stopped before tavro-cancel-correction is
  // emitted.
  EXPECT_EQ(events_before_stop, std::vector<std::size_t>{0});
  EXPECT_THAT(event_names(), ElementsAre("tavro-cancel-correction"));
}

TEST_F(TrayMenuTest, StopWhileWorkingEndsTheAnimationAndSendsTheEventEvenWhenTheTrayFails) {
  ASSERT_TRUE(status->show("working").has_value());
  // Waits until the animation has queued a frame on the loop, so that a frame is pending when the
  // stop comes.
  ASSERT_TRUE(loop.wait_for_pending(1, std::chrono::seconds(2)));
  cancel_item().enabled_error = "gone";
  status_item().text_error = "gone";
  tray().icon_error = "gone";
  choose("cancel");
  EXPECT_FALSE(animating());
  EXPECT_THAT(event_names(), ElementsAre("tavro-cancel-correction"));
  // Running the frame queued before the stop shows no icon: a stopped animation draws nothing
  // more.
  loop.run_pending();
  EXPECT_TRUE(tray().icons_shown.empty());
}

TEST_F(TrayMenuTest, ScreenItemsSwitchThePageBeforeTheHiddenWindowAppears) {
  for (const std::string screen : {"settings", "welcome"}) {
    SCOPED_TRACE(screen);
    app.windows.window.emplace();
    app.windows.window->minimized = true;
    std::vector<std::string> window_calls_at_navigate;
    app.events.observer = [&](const fake::EmittedEvent&) {
      // Copies the window's calls at the moment navigate is emitted; an empty list shows that
      // navigate comes first.
      window_calls_at_navigate = app.windows.window->calls;
    };
    choose(screen);
    ASSERT_FALSE(app.events.events().empty());
    EXPECT_EQ(app.events.events().back().name, "navigate");
    EXPECT_EQ(app.events.events().back().payload, screen);
    EXPECT_TRUE(window_calls_at_navigate.empty());
    EXPECT_THAT(app.windows.window->calls, ElementsAre("show", "unminimize", "focus"));
    EXPECT_TRUE(app.windows.window->visible);
    EXPECT_FALSE(app.windows.window->minimized);
    EXPECT_TRUE(app.windows.window->focused);
  }
}

TEST_F(TrayMenuTest, ScreenItemsDoNothingWithoutTheMainWindowAndIgnoreWindowFailures) {
  app.windows.window.reset();
  choose("settings");
  EXPECT_TRUE(app.events.events().empty());

  app.windows.window.emplace();
  // Failed show and unminimize calls do not hold back the navigate event or the calls that follow.
  app.windows.window->show_error = "no display";
  app.windows.window->unminimize_error = "no window manager";
  choose("welcome");
  EXPECT_THAT(event_names(), ElementsAre("navigate"));
  EXPECT_THAT(app.windows.window->calls, ElementsAre("show", "unminimize", "focus"));
}

TEST_F(TrayMenuTest, AboutOpensTheWebsiteAndReportsAFailureWithTheHostName) {
  const auto& identity = config::app_config().identity;
  choose("about");
  EXPECT_THAT(app.opener.opened, ElementsAre(std::string(identity.website_url)));

  app.opener.error = "no browser";
  ::testing::internal::CaptureStderr();
  choose("about");
  // A failure to open goes to stderr with the website's host name and the opener's error.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Kunne ikke åbne " + std::string(identity.website_host) + ": no browser\n");
}

TEST_F(TrayMenuTest, QuitReleasesTheTrayAndExitsWithZero) {
  ASSERT_TRUE(status->show("working").has_value());
  // The fake app throws ExitRequested instead of ending the process, so the test can check the
  // exit code and what quit did before exiting.
  try {
    choose("quit");
    ADD_FAILURE() << "quit did not exit";
  } catch (const fake::ExitRequested& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  EXPECT_TRUE(app.trays.released);
  EXPECT_FALSE(animating());
}

// A disabled item is drawn in a faint grey that is hard to read; the status line is the one place
// that explains an error, so it is enabled, and choosing it does nothing (below).
TEST_F(TrayMenuTest, TheStatusLineIsAnEnabledItemAndStopStartsDisabled) {
  const auto& menu = app.trays.layout.menu;
  ASSERT_GE(menu.size(), 2U);
  EXPECT_EQ(menu[0].id, "status");
  EXPECT_TRUE(menu[0].enabled);
  EXPECT_EQ(menu[1].id, "cancel");
  EXPECT_FALSE(menu[1].enabled);
}

TEST_F(TrayMenuTest, UnknownItemsAndTheStatusLineDoNothing) {
  // Ids must match exactly, so a different case or a trailing space names no item. The status line
  // is enabled, but choosing it does nothing.
  for (const char* id : {"status", "", "Cancel", "quit "}) choose(id);
  EXPECT_TRUE(app.events.events().empty());
  EXPECT_TRUE(app.opener.opened.empty());
  EXPECT_EQ(status_item().text, "✓ Tavro er klar");
}

// If the tray cannot be created, install_tray returns the fake's error as it is, and no tray
// status is registered.
TEST(InstallTrayTest, AFailingTrayEndsStartUpWithItsErrorAndRegistersNothing) {
  fake::FakeApp app{::testing::TempDir() + "/tray_install"};
  fake::FakeMainLoop loop;
  StateRegistry registry;
  app.trays.create_error = "no notification area";
  EXPECT_EQ(install_tray(app.handle, loop, registry, config::app_config().identity),
            tl::unexpected(std::string("no notification area")));
  EXPECT_EQ(registry.tray_status(), nullptr);
}

}  // namespace
}  // namespace tavro::tray
