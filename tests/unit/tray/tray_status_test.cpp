#include "core/tray/tray_status.h"

#include <gmock/gmock.h>
#include <string>
#include <vector>

#include "core/commands/host_command_bodies.h"
#include "platform/fake/fake_key_injector.h"
#include "tray_fixture.h"

namespace tavro::tray {
namespace {

using platform::TrayImage;
using ::testing::ElementsAre;

class TrayStatusTest : public TrayFixture {};

TEST_F(TrayStatusTest, EveryIdleValueShowsItsTextAndImageAndEndsTheWorkingState) {
  struct Case {
    const char* value;
    const char* text;
    TrayImage image;
  };
  const char* ready = "✓ Tavro er klar";
  const char* generic = "⚠ Tavro kunne ikke rette teksten";
  const Case cases[] = {
      {"ready", ready, TrayImage::kReady},
      {"READY", ready, TrayImage::kReady},
      {"unknown", ready, TrayImage::kReady},
      {"", ready, TrayImage::kReady},
      {"working ", ready, TrayImage::kReady},
      {"cancelled", "■ Rettelsen blev stoppet", TrayImage::kReady},
      {"error", generic, TrayImage::kError},
      {"error-generic", generic, TrayImage::kError},
      {"error-too-long", "⚠ For meget tekst – markér et mindre stykke", TrayImage::kError},
      {"error-no-selection", "⚠ Markér noget tekst og prøv igen", TrayImage::kError},
      {"error-shortcut", "⚠ Tavro kunne ikke aktivere genvejen", TrayImage::kError},
      {"error-connection", "⚠ Ingen forbindelse – tjek internettet", TrayImage::kError},
      {"error-service", "⚠ Tavros rettetjeneste kører ikke – genstart Tavro", TrayImage::kError},
      {"error-copy", "⚠ Tavro kunne ikke læse den markerede tekst", TrayImage::kError},
      {"error-word", "⚠ Tavro kunne ikke erstatte teksten i Word", TrayImage::kError},
      {"error-paste", "⚠ Teksten blev rettet, men kunne ikke indsættes", TrayImage::kError},
      {"error-accessibility", "⚠ Tavro mangler adgang til at kopiere og indsætte tekst",
       TrayImage::kError},
      {"on-clipboard", "⚠ Teksten blev ikke ændret – tryk Ctrl+V for at indsætte rettelsen",
       TrayImage::kError},
      {"tavro-window", "⚠ Genvejen virker i andre programmer – markér teksten dér",
       TrayImage::kError},
      {"error-too-slow", "⚠ Rettelsen tog for lang tid – prøv igen", TrayImage::kError},
      {"error-restart", "⚠ Tavro holdt op med at virke – start Tavro igen", TrayImage::kError},
      {"error-desktop-gnome", "⚠ Tavro virker ikke her – log ind med “GNOME on Xorg”",
       TrayImage::kError},
      {"error-desktop", "⚠ Tavro virker ikke her – log ind med X11", TrayImage::kError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("value \"") + c.value + "\"");
    ASSERT_TRUE(status->show("working").has_value());
    ASSERT_TRUE(status->show(c.value).has_value());
    EXPECT_EQ(status_item().text, c.text);
    EXPECT_EQ(tray().tooltip, c.text);
    EXPECT_EQ(tray().icon, c.image);
    EXPECT_FALSE(cancel_item().enabled);
    EXPECT_FALSE(animating());
  }
  // The working frames that were posted meanwhile belong to stopped animations.
  tray().icons_shown.clear();
  loop.run_pending();
  EXPECT_TRUE(tray().icons_shown.empty());
}

// A lasting condition stands in for "ready" only: a run's own statuses still show, and the
// condition comes back after each run.
TEST_F(TrayStatusTest, ALastingConditionStandsInForReadyUntilCleared) {
  status->stand_in_for_ready("error-shortcut");
  const std::pair<const char*, const char*> steps[] = {
      {"ready", "⚠ Tavro kunne ikke aktivere genvejen"},
      {"working", "◌ Tavro retter tekst..."},
      {"error-copy", "⚠ Tavro kunne ikke læse den markerede tekst"},
      {"ready", "⚠ Tavro kunne ikke aktivere genvejen"},
  };
  for (const auto& [value, text] : steps) {
    ASSERT_TRUE(status->show(value).has_value());
    EXPECT_EQ(status_item().text, text) << value;
  }
  EXPECT_EQ(tray().icon, TrayImage::kError);
  status->stand_in_for_ready("");
  ASSERT_TRUE(status->show("ready").has_value());
  EXPECT_EQ(status_item().text, "✓ Tavro er klar");
  EXPECT_EQ(tray().icon, TrayImage::kReady);
}

TEST_F(TrayStatusTest, WorkingShowsItsTextEnablesStopAndCyclesTheEightFrames) {
  status->set_frame_period(std::chrono::milliseconds(1));
  ASSERT_TRUE(status->show("working").has_value());
  EXPECT_EQ(status_item().text, "◌ Tavro retter tekst...");
  EXPECT_EQ(tray().tooltip, "◌ Tavro retter tekst...");
  EXPECT_TRUE(cancel_item().enabled);
  EXPECT_TRUE(animating());

  ASSERT_TRUE(loop.wait_for_pending(10, std::chrono::seconds(2)));
  loop.run_pending(10);
  EXPECT_THAT(tray().icons_shown,
              ElementsAre(TrayImage::kWorking0, TrayImage::kWorking1, TrayImage::kWorking2,
                          TrayImage::kWorking3, TrayImage::kWorking4, TrayImage::kWorking5,
                          TrayImage::kWorking6, TrayImage::kWorking7, TrayImage::kWorking0,
                          TrayImage::kWorking1));
}

TEST_F(TrayStatusTest, WorkingTwiceLeavesOneAnimationThatRestartsAtFrameZero) {
  status->set_frame_period(std::chrono::milliseconds(5));
  ASSERT_TRUE(status->show("working").has_value());
  ASSERT_TRUE(loop.wait_for_pending(3, std::chrono::seconds(2)));
  ASSERT_TRUE(status->show("working").has_value());
  // The first animation's thread ends: only the second one is left.
  EXPECT_TRUE(wait_for_live_animations(1));

  // Only the new animation's frames reach the tray, and they start again at frame 0.
  ASSERT_TRUE(loop.wait_for_pending(8, std::chrono::seconds(2)));
  loop.run_pending();
  ASSERT_FALSE(tray().icons_shown.empty());
  EXPECT_EQ(tray().icons_shown.front(), TrayImage::kWorking0);
  EXPECT_EQ(status->live_animations(), 1);
}

TEST_F(TrayStatusTest, AFramePostedBeforeTheStatusChangedNeverReplacesTheNewIcon) {
  ASSERT_TRUE(status->show("working").has_value());
  ASSERT_TRUE(loop.wait_for_pending(1, std::chrono::seconds(2)));
  ASSERT_TRUE(status->show("error-copy").has_value());
  loop.run_pending();
  EXPECT_EQ(tray().icon, TrayImage::kError);
  EXPECT_THAT(tray().icons_shown, ElementsAre(TrayImage::kError));
}

TEST_F(TrayStatusTest, TheFirstFailingStepEndsTheCallAndEarlierStepsKeepTheirEffect) {
  struct Case {
    const char* name;
    const char* value;
    std::optional<std::string> fake::FakeMenuItem::*error;
    bool status_item_fails;
    bool want_cancel_enabled;
    const char* want_text;
    bool want_animating;
  };
  const auto text_error = &fake::FakeMenuItem::text_error;
  const auto enabled_error = &fake::FakeMenuItem::enabled_error;
  const char* old_text = "✓ Tavro er klar";
  const Case cases[] = {
      // working: text, then stop item, then animation
      {"working/text", "working", text_error, true, false, old_text, false},
      {"working/stop item", "working", enabled_error, false, false, "◌ Tavro retter tekst...",
       false},
      // other values: animation stops, then stop item, then text, then icon
      {"idle/stop item", "error-word", enabled_error, false, true, "◌ Tavro retter tekst...",
       false},
      {"idle/text", "error-word", text_error, true, false, "◌ Tavro retter tekst...", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeMenuItem& failing = c.status_item_fails ? status_item() : cancel_item();
    if (std::string(c.value) == "working") {
      ASSERT_TRUE(status->show("ready").has_value());
    } else {
      ASSERT_TRUE(status->show("working").has_value());
    }
    const TrayImage icon_before = tray().icon;
    failing.*(c.error) = "menu gone";
    EXPECT_EQ(status->show(c.value), tl::unexpected(std::string("menu gone")));
    failing.*(c.error) = std::nullopt;
    EXPECT_EQ(cancel_item().enabled, c.want_cancel_enabled);
    EXPECT_EQ(status_item().text, c.want_text);
    EXPECT_EQ(animating(), c.want_animating);
    EXPECT_EQ(tray().icon, icon_before);
  }
}

TEST_F(TrayStatusTest, AFailingTooltipEndsTheCallAfterTheMenuChangedAndBeforeTheIcon) {
  for (const char* value : {"error-paste", "working"}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(status->show("ready").has_value());
    tray().icons_shown.clear();
    tray().tooltip_error = "panel gone";
    EXPECT_EQ(status->show(value), tl::unexpected(std::string("panel gone")));
    tray().tooltip_error = std::nullopt;
    EXPECT_EQ(status_item().text, std::string(look_for_status(value).text));
    EXPECT_TRUE(tray().icons_shown.empty());
    EXPECT_FALSE(animating());
  }
}

TEST_F(TrayStatusTest, AFailingIconIsReportedAfterTheMenuChanged) {
  tray().icon_error = "no such icon";
  EXPECT_EQ(status->show("error-paste"), tl::unexpected(std::string("no such icon")));
  EXPECT_EQ(status_item().text, "⚠ Teksten blev rettet, men kunne ikke indsættes");
}

TEST_F(TrayStatusTest, WithoutATrayOnlyTheMenuChangesAndTheCallSucceeds) {
  app.trays.removed = true;
  EXPECT_TRUE(status->show("error-connection").has_value());
  EXPECT_EQ(status_item().text, "⚠ Ingen forbindelse – tjek internettet");
  EXPECT_EQ(tray().icon, TrayImage::kReady);
}

TEST_F(TrayStatusTest, TheAnimationKeepsCountingWhileTheTrayIsGone) {
  status->set_frame_period(std::chrono::milliseconds(1));
  app.trays.removed = true;
  ASSERT_TRUE(status->show("working").has_value());
  ASSERT_TRUE(loop.wait_for_pending(5, std::chrono::seconds(2)));
  loop.run_pending(3);
  app.trays.removed = false;
  loop.run_pending(1);
  EXPECT_THAT(tray().icons_shown, ElementsAre(TrayImage::kWorking3));
}

TEST_F(TrayStatusTest, AFailingFrameIsWrittenToStandardErrorAndTheAnimationGoesOn) {
  status->set_frame_period(std::chrono::milliseconds(1));
  tray().icon_error = "icon busy";
  ASSERT_TRUE(status->show("working").has_value());
  ASSERT_TRUE(loop.wait_for_pending(2, std::chrono::seconds(2)));
  ::testing::internal::CaptureStderr();
  loop.run_pending(2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Kunne ikke ændre tray-ikon: icon busy\nKunne ikke ændre tray-ikon: icon busy\n");
  tray().icon_error = std::nullopt;
  ASSERT_TRUE(loop.wait_for_pending(1, std::chrono::seconds(2)));
  loop.run_pending(1);
  EXPECT_THAT(tray().icons_shown, ElementsAre(TrayImage::kWorking2));
}

// Without a tray icon an error would go unseen: it comes as a desktop notification instead,
// once per error in a row, and never for a status that is no error.
TEST_F(TrayStatusTest, AnErrorNobodySeesInATrayComesAsOneNotificationPerErrorInARow) {
  bool tray_shown = false;
  status->notify_errors_without_tray([&tray_shown] { return tray_shown; });
  const char* copy = "⚠ Tavro kunne ikke læse den markerede tekst";
  const char* slow = "⚠ Rettelsen tog for lang tid – prøv igen";
  struct Case {
    const char* label;
    bool tray;
    std::vector<const char*> values;
    std::vector<std::string> notified;
  };
  const Case cases[] = {
      {"an error with no tray", false, {"working", "error-copy"}, {copy}},
      {"an error with a tray", true, {"working", "error-copy"}, {}},
      {"no error", false, {"working", "ready", "working", "cancelled", "ready"}, {}},
      {"the same error after a retry",
       false,
       {"working", "error-copy", "working", "error-copy", "error-copy"},
       {copy}},
      {"another error",
       false,
       {"working", "error-copy", "working", "error-too-slow"},
       {copy, slow}},
      {"the same error after a success",
       false,
       {"working", "error-copy", "working", "ready", "working", "error-copy"},
       {copy, copy}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    tray_shown = c.tray;
    app.notifier.shown.clear();
    ASSERT_TRUE(status->show("ready").has_value());
    for (const char* value : c.values) ASSERT_TRUE(status->show(value).has_value());
    std::vector<std::string> bodies;
    for (const auto& notification : app.notifier.shown) {
      EXPECT_EQ(notification.title, "Tavro");
      bodies.push_back(notification.body);
    }
    EXPECT_EQ(bodies, c.notified);
    EXPECT_EQ(app.notifier.answer_all(), c.notified.size());
  }
}

// A lasting condition in place of "ready" is told once, not again after every run.
TEST_F(TrayStatusTest, ALastingConditionWithoutATrayIsNotifiedOnce) {
  status->notify_errors_without_tray([] { return false; });
  status->stand_in_for_ready("error-shortcut");
  for (const char* value : {"ready", "working", "ready", "working", "ready"}) {
    ASSERT_TRUE(status->show(value).has_value());
  }
  ASSERT_EQ(app.notifier.shown.size(), 1U);
  EXPECT_EQ(app.notifier.shown[0].body, "⚠ Tavro kunne ikke aktivere genvejen");
}

TEST_F(TrayStatusTest, AFailedErrorNotificationGoesToStandardError) {
  status->notify_errors_without_tray([] { return false; });
  app.notifier.error = "Skrivebordsbeskeden kunne ikke vises: no service";
  ASSERT_TRUE(status->show("error-connection").has_value());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app.notifier.answer_all(), 1U);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Skrivebordsbeskeden kunne ikke vises: no service\n");
}

}  // namespace
}  // namespace tavro::tray

namespace tavro::commands {
namespace {

class SetTrayStatusCommandTest : public tray::TrayFixture {};

TEST_F(SetTrayStatusCommandTest, AnswersNullOnSuccessAndTheStepsErrorOtherwise) {
  fake::FakeKeyInjector injector;
  HostCommandBodies bodies{{injector, [](std::chrono::milliseconds) {}, "http://127.0.0.1:9"}};
  EXPECT_EQ(bodies.set_tray_status(*status, "ready"), CommandResult(nullptr));
  tray().icon_error = "icon gone";
  EXPECT_EQ(bodies.set_tray_status(*status, "error"),
            CommandResult(tl::unexpected(std::string("icon gone"))));
}

TEST_F(SetTrayStatusCommandTest, ChangedWordsShowAsReadyInTheTrayAndInANotificationIfAsked) {
  fake::FakeKeyInjector injector;
  HostCommandBodies bodies{{injector, [](std::chrono::milliseconds) {}, "http://127.0.0.1:9"}};
  const std::vector<std::string> from{"skrieve", "teskt"};
  const std::vector<std::string> to{"skrive", "tekst"};
  const std::string line = "✓ 2 ord rettet: skrieve → skrive, teskt → tekst – Ctrl+Z fortryder";
  for (const bool notify : {false, true}) {
    SCOPED_TRACE(notify);
    ASSERT_TRUE(status->show("working").has_value());
    app.notifier.shown.clear();
    EXPECT_EQ(bodies.show_changed_words(app.handle, *status, from, to, notify),
              CommandResult(nullptr));
    EXPECT_EQ(status_item().text, line);
    EXPECT_EQ(tray().tooltip, line);
    EXPECT_EQ(tray().icon, platform::TrayImage::kReady);
    EXPECT_FALSE(animating());
    ASSERT_EQ(app.notifier.shown.size(), notify ? 1U : 0U);
    if (notify) {
      EXPECT_EQ(app.notifier.shown[0].title, "Tavro: 2 ord rettet");
    }
  }
}

TEST_F(SetTrayStatusCommandTest, AFailedNotificationNamesItsReasonButNoWord) {
  fake::FakeKeyInjector injector;
  HostCommandBodies bodies{{injector, [](std::chrono::milliseconds) {}, "http://127.0.0.1:9"}};
  app.notifier.error = "Skrivebordsbeskeden kunne ikke vises: no service";
  EXPECT_EQ(bodies.show_changed_words(app.handle, *status, {"teskt"}, {"tekst"}, true),
            CommandResult(nullptr));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app.notifier.answer_all(), 1U);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Skrivebordsbeskeden kunne ikke vises: no service\n");
}

TEST_F(SetTrayStatusCommandTest, WordsBeforeAndAfterMustPairUp) {
  fake::FakeKeyInjector injector;
  HostCommandBodies bodies{{injector, [](std::chrono::milliseconds) {}, "http://127.0.0.1:9"}};
  ASSERT_TRUE(status->show("working").has_value());
  for (const auto& [from, to] :
       std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
           {{"teskt"}, {}}, {{}, {}}, {{"a", "b"}, {"c"}}}) {
    SCOPED_TRACE(from.size());
    const auto answer = bodies.show_changed_words(app.handle, *status, from, to, true);
    ASSERT_FALSE(answer.has_value());
    EXPECT_NE(answer.error().find("`set_tray_status`"), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(animating()) << "a refused call changes nothing";
  EXPECT_TRUE(app.notifier.shown.empty());
}

}  // namespace
}  // namespace tavro::commands
