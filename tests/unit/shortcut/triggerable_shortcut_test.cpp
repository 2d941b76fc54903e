/*
 * Checks TriggerableShortcut, which lets a command act as a press and release of a registered
 * global shortcut. register_shortcut hands the handler to the fake keys, and trigger() calls that
 * same handler with kPressed and then kReleased; the recorder handler appends each call to heard.
 * trigger() refuses with kStarting while no shortcut is registered, with kBusy while a run is
 * under way or has just been asked for, and with kGivenUp for good after give_up().
 */
#include "core/shortcut/triggerable_shortcut.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake/fake_global_shortcut.h"

namespace tavro::shortcut {
namespace {

using platform::ShortcutState;

struct Heard {
  std::string accelerator;
  ShortcutState state;
  // Defaulted equality lets the expected calls be compared as whole vectors.
  friend bool operator==(const Heard&, const Heard&) = default;
};

class TriggerableShortcutTest : public ::testing::Test {
 protected:
  platform::ShortcutHandler recorder() {
    return [this](std::string_view accelerator, ShortcutState state) {
      heard.push_back({std::string(accelerator), state});
    };
  }
  fake::FakeGlobalShortcut keys;
  TriggerableShortcut shortcut{keys};
  std::vector<Heard> heard;
};

TEST_F(TriggerableShortcutTest, CommandActsAsPressThenReleaseOfTheRegisteredShortcut) {
  ASSERT_TRUE(shortcut.register_shortcut("CommandOrControl+Shift+R", recorder()));

  ASSERT_TRUE(shortcut.trigger());

  const std::vector<Heard> expected{{"CommandOrControl+Shift+R", ShortcutState::kPressed},
                                    {"CommandOrControl+Shift+R", ShortcutState::kReleased}};
  EXPECT_EQ(heard, expected);
  // The keys themselves still reach the same handler.
  heard.clear();
  EXPECT_TRUE(keys.press("CommandOrControl+Shift+R", ShortcutState::kPressed));
  EXPECT_EQ(heard, (std::vector<Heard>{{"CommandOrControl+Shift+R", ShortcutState::kPressed}}));
}

TEST_F(TriggerableShortcutTest, RegisteringAgainReplacesTheHandlerInsteadOfAddingOne) {
  int first_calls = 0;
  ASSERT_TRUE(shortcut.register_shortcut(
      "CommandOrControl+Shift+R",
      [&first_calls](std::string_view, ShortcutState) { ++first_calls; }));
  // The second registration of the same accelerator takes the place of the first, so only the
  // recorder hears the trigger.
  ASSERT_TRUE(shortcut.register_shortcut("CommandOrControl+Shift+R", recorder()));

  ASSERT_TRUE(shortcut.trigger());

  EXPECT_EQ(first_calls, 0);
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(TriggerableShortcutTest, CommandFailsAndRunsNothingWithoutARegisteredShortcut) {
  // Before the page registered, after it unregistered, and when the keys refused it: a command
  // must not start a run the page never agreed to.
  const auto expect_refused = [this] {
    const auto triggered = shortcut.trigger();
    ASSERT_FALSE(triggered);
    EXPECT_EQ(triggered.error(), TriggerRefusal::kStarting);
    EXPECT_TRUE(heard.empty());
  };
  expect_refused();

  ASSERT_TRUE(shortcut.register_shortcut("CommandOrControl+Shift+R", recorder()));
  ASSERT_TRUE(shortcut.unregister_all());
  EXPECT_TRUE(keys.handlers.empty());
  expect_refused();

  // When set, this makes the fake refuse registration with its text, which register_shortcut
  // passes on unchanged. A trigger after the failed registration is refused as starting.
  keys.taken_by_other = "the shortcut is already registered by another program";
  const auto registered = shortcut.register_shortcut("CommandOrControl+Shift+R", recorder());
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error(), *keys.taken_by_other);
  expect_refused();
}

// Each refusal says what is true and what to do; a call during a run starts nothing and is told so.
TEST_F(TriggerableShortcutTest, RefusesWhileARunIsUnderWayOrHasJustBeenAskedFor) {
  ASSERT_TRUE(shortcut.register_shortcut("CommandOrControl+Shift+R", recorder()));
  RunProgress runs;
  shortcut.watch_runs([&runs] { return runs; });
  struct Step {
    const char* name;
    std::function<void()> before;
    bool delivered;
  };
  // The steps run in order on one shortcut. The second step sees the same idle progress as the
  // first, yet it is refused: a trigger that was delivered keeps later ones refused until the
  // watched progress shows a run begun (begun 1) and then ended.
  const Step steps[] = {
      {"idle", [] {}, true},
      {"a moment later, before the page has turned the tray to working", [] {}, false},
      {"while the run is under way", [&] { runs = {.working = true, .begun = 1}; }, false},
      {"once that run has ended", [&] { runs.working = false; }, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    heard.clear();
    step.before();
    const auto triggered = shortcut.trigger();
    EXPECT_EQ(triggered.has_value(), step.delivered);
    if (!step.delivered) {
      EXPECT_EQ(triggered.error(), TriggerRefusal::kBusy);
    }
    EXPECT_EQ(heard.size(), step.delivered ? 2u : 0u);
  }
}

TEST_F(TriggerableShortcutTest, RefusesForGoodOnceGivenUp) {
  ASSERT_TRUE(shortcut.register_shortcut("CommandOrControl+Shift+R", recorder()));
  // give_up also unregisters the shortcut, which empties the fake's handlers.
  shortcut.give_up();
  EXPECT_TRUE(keys.handlers.empty());
  EXPECT_EQ(shortcut.trigger(), tl::unexpected(TriggerRefusal::kGivenUp));
  // A page that registers again meanwhile does not undo it: only a new start helps.
  ASSERT_TRUE(shortcut.register_shortcut("CommandOrControl+Shift+R", recorder()));
  EXPECT_EQ(shortcut.trigger(), tl::unexpected(TriggerRefusal::kGivenUp));
  EXPECT_TRUE(heard.empty());
}

TEST(TriggerRefusalTextTest, SaysWhatIsTrueAndWhatToDo) {
  EXPECT_EQ(trigger_refusal_text(TriggerRefusal::kStarting),
            "Tavro is still starting: the shortcut is not ready yet. Try again in a moment.");
  EXPECT_EQ(trigger_refusal_text(TriggerRefusal::kBusy),
            "Tavro is already correcting a text. Wait until the tray icon stops moving, then try "
            "again.");
  EXPECT_EQ(trigger_refusal_text(TriggerRefusal::kGivenUp),
            "Tavro has stopped working. Start Tavro again.");
  EXPECT_EQ(trigger_refusal_text(TriggerRefusal::kUnusable), "Tavro cannot work on this desktop.");
}

}  // namespace
}  // namespace tavro::shortcut
