#include "core/shortcut/triggerable_shortcut.h"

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
    EXPECT_NE(triggered.error().find("not ready"), std::string::npos) << triggered.error();
    EXPECT_TRUE(heard.empty());
  };
  expect_refused();

  ASSERT_TRUE(shortcut.register_shortcut("CommandOrControl+Shift+R", recorder()));
  ASSERT_TRUE(shortcut.unregister_all());
  EXPECT_TRUE(keys.handlers.empty());
  expect_refused();

  keys.taken_by_other = "the shortcut is already registered by another program";
  const auto registered = shortcut.register_shortcut("CommandOrControl+Shift+R", recorder());
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error(), *keys.taken_by_other);
  expect_refused();
}

}  // namespace
}  // namespace tavro::shortcut
