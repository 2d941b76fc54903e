/*
 * Checks SelectionTransfer, which copies the focused application's selection with a Ctrl+C chord
 * and later pastes with Ctrl+V only while nothing has changed since the copy. The clipboard starts
 * with older text, so a copy counts only when the application puts new text there. on_submit calls
 * on_copy whenever a Ctrl+C chord is submitted, and tests replace on_copy to select nothing or to
 * stop mid-copy. The fake target carries a window id and counters for key presses and clicks;
 * changing any of them after the copy changes the paste's outcome. pastes() counts submitted
 * Ctrl+V chords, and the last test checks how HostCommandBodies turns each outcome into its
 * command answer.
 */
#include "core/selection/selection_transfer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/commands/host_command_bodies.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_key_injector.h"

namespace tavro::selection {
namespace {

using platform::KeyRecord;

// Whether <batch> ends with Ctrl+<key>; releases of Shift and Ctrl may lead it.
bool is_chord(const std::vector<KeyRecord>& batch, std::uint16_t key) {
  // The designated initializer zeroes every field but the key, which makes it the key's down
  // record. That record sits third from the end of a chord batch, after any leading releases.
  return batch.size() >= 4 && batch[batch.size() - 3] == KeyRecord{.virtual_key = key};
}

// Public, so that the cases of a table can reach the fixture through a reference.
class SelectionTransferTest : public ::testing::Test {
 public:
  SelectionTransferTest() {
    clipboard.put("hemmeligt kodeord Sol123");  // another program's text, from before
    injector.on_submit = [this](const std::vector<KeyRecord>& batch) {
      if (is_chord(batch, platform::kVirtualKeyC)) on_copy();
    };
  }

  std::size_t pastes() const {
    std::size_t count = 0;
    for (const auto& batch : injector.batches)
      count += is_chord(batch, platform::kVirtualKeyV) ? 1 : 0;
    return count;
  }

  fake::FakeKeyInjector injector;
  fake::FakeClipboard clipboard;
  // What the focused application does with Ctrl+C: by default it copies its selection.
  std::function<void()> on_copy = [this] { clipboard.put("markeret tekst"); };
  // The sleep does nothing, so settle pauses take no time in these tests.
  SelectionTransfer transfer{injector, &clipboard, [](std::chrono::milliseconds) {}};
};

TEST_F(SelectionTransferTest, ACopyThatBroughtNothingNewSaysSoAndLeavesNothingToPaste) {
  on_copy = [] {};  // nothing selected: the application copies nothing

  EXPECT_EQ(transfer.copy(), CopyOutcome::kNothingNew);
  // There is one wait for new clipboard content, bounded by kCopyLimit. It ends without new text,
  // so the older text stays and the later paste has nothing to paste.
  EXPECT_EQ(clipboard.new_content_waits, std::vector{kCopyLimit});
  EXPECT_EQ(clipboard.text, "hemmeligt kodeord Sol123");
  EXPECT_EQ(transfer.paste(), PasteOutcome::kStopped);
  EXPECT_EQ(pastes(), 0u);
}

TEST_F(SelectionTransferTest, ACopyInTavrosOwnWindowSendsNothing) {
  // The copy sees that its target is Tavro's own window and returns before submitting any batch,
  // so the paste that follows has no copy to act on.
  injector.target.tavro_window = true;
  EXPECT_EQ(transfer.copy(), CopyOutcome::kTavroWindow);
  EXPECT_TRUE(injector.batches.empty());
  EXPECT_EQ(transfer.paste(), PasteOutcome::kStopped);
}

TEST_F(SelectionTransferTest, PastesOnlyWhereTheCopyCameFromAndOnlyOncePerCopy) {
  struct Case {
    const char* name;
    std::function<void(SelectionTransferTest&)> between;  // what happens after the copy
    PasteOutcome outcome;
  };
  const Case cases[] = {
      {"nothing", [](auto&) {}, PasteOutcome::kPasted},
      {"the focus moved to another window", [](auto& t) { t.injector.target.window = 2; },
       PasteOutcome::kFocusMoved},
      {"a key pressed in the same window", [](auto& t) { ++t.injector.target.key_presses; },
       PasteOutcome::kKeyPressed},
      {"a click in the same window", [](auto& t) { ++t.injector.target.clicks; },
       PasteOutcome::kClicked},
      {"a stop", [](auto& t) { t.transfer.stop(); }, PasteOutcome::kStopped},
      {"a paste already", [](auto& t) { ASSERT_EQ(t.transfer.paste(), PasteOutcome::kPasted); },
       PasteOutcome::kStopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    injector.batches.clear();
    // Each case starts from a fresh copy with the same target, so the change made by between() is
    // the only difference the paste can see.
    injector.target = {.window = 1, .key_presses = 10, .clicks = 3};
    ASSERT_EQ(transfer.copy(), CopyOutcome::kCopied);
    c.between(*this);
    // Counted after between(), so the paste made by the "a paste already" case is not charged to
    // the paste under test. That second paste must answer kStopped: one paste per copy.
    const std::size_t pastes_before = pastes();

    EXPECT_EQ(transfer.paste(), c.outcome);
    EXPECT_EQ(pastes() - pastes_before, c.outcome == PasteOutcome::kPasted ? 1u : 0u);
  }
}

TEST_F(SelectionTransferTest, AStopThatComesWhileTheCopyIsUnderWayStillPreventsThePaste) {
  // The stop arrives from inside the copy's own chord, after the clipboard already holds new text,
  // and the copy still reports kStopped.
  on_copy = [this] {
    clipboard.put("markeret tekst");
    transfer.stop();
  };
  EXPECT_EQ(transfer.copy(), CopyOutcome::kStopped);
  EXPECT_EQ(transfer.paste(), PasteOutcome::kStopped);
  EXPECT_EQ(pastes(), 0u);
}

// The user still holds Shift as the correction comes back: the paste waits for its release, and
// the stop comes during that wait. The wait must end at the stop, and nothing may be pasted.
TEST_F(SelectionTransferTest, AStopDuringThePastesWaitForAHeldModifierPastesNothing) {
  for (const auto release :
       {platform::ModifierRelease::kSettle, platform::ModifierRelease::kWithChord,
        platform::ModifierRelease::kNotNeeded}) {
    SCOPED_TRACE(static_cast<int>(release));
    injector.release = release;
    // Removes the hook left by the previous iteration before the copy, so only the paste's release
    // wait calls stop.
    injector.on_release_wait = nullptr;
    transfer.begin_run();
    ASSERT_EQ(transfer.copy(), CopyOutcome::kCopied);
    bool stopped = false;
    bool wait_saw_the_stop = false;
    injector.on_release_wait = [&](const platform::StopRequested& stop_requested) {
      stopped = transfer.stop();
      // The stop_requested passed to the wait must report the stop as soon as stop() has returned.
      wait_saw_the_stop = stop_requested();
    };
    const std::size_t batches_before = injector.batches.size();

    EXPECT_EQ(transfer.paste(), PasteOutcome::kStopped);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(wait_saw_the_stop);
    EXPECT_EQ(pastes(), 0u);
    // Other batches after the wait are not checked here; none of them may be a Ctrl+V chord.
    for (std::size_t i = batches_before; i < injector.batches.size(); ++i) {
      EXPECT_FALSE(is_chord(injector.batches[i], platform::kVirtualKeyV));
    }
  }
}

TEST_F(SelectionTransferTest, AStopAfterThePasteWentOutStopsNothingUntilTheNextRunBegins) {
  transfer.begin_run();
  ASSERT_EQ(transfer.copy(), CopyOutcome::kCopied);
  ASSERT_EQ(transfer.paste(), PasteOutcome::kPasted);
  // Once the paste has gone out there is nothing left to stop, so stop() answers false.
  EXPECT_FALSE(transfer.stop());

  // The next run's stop, before its copy has begun, stops it.
  transfer.begin_run();
  // stop() answers true after begin_run, yet the copy below still succeeds and its paste goes out.
  EXPECT_TRUE(transfer.stop());
  EXPECT_EQ(transfer.copy(), CopyOutcome::kCopied);  // a new copy starts afresh
  EXPECT_EQ(transfer.paste(), PasteOutcome::kPasted);
}

TEST_F(SelectionTransferTest, PasteWithoutACopyInjectsNothing) {
  // With no copy made there is nothing to paste, so paste answers kStopped and submits nothing.
  EXPECT_EQ(transfer.paste(), PasteOutcome::kStopped);
  EXPECT_TRUE(injector.batches.empty());
}

// Through HostCommandBodies, success is a null answer, and every other outcome of copy or paste
// becomes its own command constant.
TEST(PasteTextCommandTest, AnswersNullOrSaysWhyItDidNotCopyOrPaste) {
  fake::FakeKeyInjector injector;
  fake::FakeClipboard clipboard;
  bool copies = true;
  injector.on_submit = [&](const std::vector<KeyRecord>& batch) {
    if (copies && is_chord(batch, platform::kVirtualKeyC)) clipboard.put("markeret");
  };
  commands::HostCommandBodies bodies{
      {injector, [](std::chrono::milliseconds) {}, "http://127.0.0.1:9", &clipboard}};
  using commands::CommandResult;
  const auto copy_then = [&](const std::function<void()>& between) {
    // Each copy starts with target window 1 and zeroed counters, so the change made by between()
    // is all the paste sees.
    injector.target = {.window = 1};
    EXPECT_EQ(bodies.copy_selected_text(), CommandResult(nullptr));
    between();
    return bodies.paste_text();
  };

  EXPECT_EQ(copy_then([] {}), CommandResult(nullptr));
  EXPECT_EQ(copy_then([&] { injector.target.window = 7; }),
            CommandResult(commands::kPasteTargetMoved));
  EXPECT_EQ(copy_then([&] { ++injector.target.key_presses; }),
            CommandResult(commands::kPasteKeyPressed));
  EXPECT_EQ(copy_then([&] { ++injector.target.clicks; }), CommandResult(commands::kPasteClicked));
  EXPECT_EQ(copy_then([&] { bodies.selection_transfer().stop(); }),
            CommandResult(commands::kPasteStopped));

  // With copies off, the application adds nothing to the clipboard, so the copy reports
  // kCopyNothingNew. The Tavro-window check then gives its own answer.
  copies = false;
  EXPECT_EQ(bodies.copy_selected_text(), CommandResult(commands::kCopyNothingNew));
  injector.target.tavro_window = true;
  EXPECT_EQ(bodies.copy_selected_text(), CommandResult(commands::kCopyTavroWindow));

  // A host that was given no clipboard cannot tell a copy from none, so it never copies.
  commands::HostCommandBodies blind{{injector, [](std::chrono::milliseconds) {}, ""}};
  EXPECT_FALSE(blind.copy_selected_text().has_value());
}

}  // namespace
}  // namespace tavro::selection
