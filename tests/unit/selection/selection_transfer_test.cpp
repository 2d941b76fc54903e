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

bool is_chord(const std::vector<KeyRecord>& batch, std::uint16_t key) {
  return batch.size() == 4 && batch[1] == KeyRecord{.virtual_key = key};
}

// Public, so that the cases of a table can reach the fixture through a reference.
class SelectionTransferTest : public ::testing::Test {
 public:
  SelectionTransferTest() {
    clipboard.put("hemmeligt kodeord Sol123");  // another program's text, from before
    injector.on_submit = [this](const std::vector<KeyRecord>& batch) {
      if (is_chord(batch, kVirtualKeyC)) on_copy();
    };
  }

  std::size_t pastes() const {
    std::size_t count = 0;
    for (const auto& batch : injector.batches) count += is_chord(batch, kVirtualKeyV) ? 1 : 0;
    return count;
  }

  fake::FakeKeyInjector injector;
  fake::FakeClipboard clipboard;
  // What the focused application does with Ctrl+C: by default it copies its selection.
  std::function<void()> on_copy = [this] { clipboard.put("markeret tekst"); };
  SelectionTransfer transfer{injector, &clipboard, [](std::chrono::milliseconds) {}};
};

TEST_F(SelectionTransferTest, ACopyThatBroughtNothingNewFailsAndLeavesNothingToPaste) {
  on_copy = [] {};  // nothing selected: the application copies nothing

  const auto copied = transfer.copy();

  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error(), "Udklipsholderen fik intet nyt efter Ctrl+C");
  EXPECT_EQ(clipboard.new_content_waits, std::vector{kCopyLimit});
  EXPECT_EQ(clipboard.text, "hemmeligt kodeord Sol123");
  EXPECT_EQ(transfer.paste(), PasteOutcome::kStopped);
  EXPECT_EQ(pastes(), 0u);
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
       PasteOutcome::kTargetMoved},
      {"a click or key in the same window", [](auto& t) { ++t.injector.target.presses; },
       PasteOutcome::kTargetMoved},
      {"a stop", [](auto& t) { t.transfer.stop(); }, PasteOutcome::kStopped},
      {"a paste already", [](auto& t) { ASSERT_EQ(t.transfer.paste(), PasteOutcome::kPasted); },
       PasteOutcome::kStopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    injector.batches.clear();
    injector.target = {.window = 1, .presses = 10};
    ASSERT_TRUE(transfer.copy().has_value());
    c.between(*this);
    const std::size_t pastes_before = pastes();

    EXPECT_EQ(transfer.paste(), c.outcome);
    EXPECT_EQ(pastes() - pastes_before, c.outcome == PasteOutcome::kPasted ? 1u : 0u);
  }
}

TEST_F(SelectionTransferTest, AStopThatComesWhileTheCopyIsUnderWayStillPreventsThePaste) {
  on_copy = [this] {
    clipboard.put("markeret tekst");
    transfer.stop();
  };
  ASSERT_TRUE(transfer.copy().has_value());
  EXPECT_EQ(transfer.paste(), PasteOutcome::kStopped);
  EXPECT_EQ(pastes(), 0u);
}

TEST_F(SelectionTransferTest, PasteWithoutACopyInjectsNothing) {
  EXPECT_EQ(transfer.paste(), PasteOutcome::kStopped);
  EXPECT_TRUE(injector.batches.empty());
}

TEST(PasteTextCommandTest, AnswersNullOrSaysWhyItDidNotPaste) {
  fake::FakeKeyInjector injector;
  fake::FakeClipboard clipboard;
  injector.on_submit = [&](const std::vector<KeyRecord>& batch) {
    if (is_chord(batch, kVirtualKeyC)) clipboard.put("markeret");
  };
  commands::HostCommandBodies bodies{
      {injector, [](std::chrono::milliseconds) {}, "http://127.0.0.1:9", &clipboard}};

  ASSERT_TRUE(bodies.copy_selected_text().has_value());
  EXPECT_EQ(bodies.paste_text(), commands::CommandResult(nullptr));

  ASSERT_TRUE(bodies.copy_selected_text().has_value());
  injector.target.window = 7;
  EXPECT_EQ(bodies.paste_text(), commands::CommandResult(commands::kPasteTargetMoved));

  ASSERT_TRUE(bodies.copy_selected_text().has_value());
  bodies.selection_transfer().stop();
  EXPECT_EQ(bodies.paste_text(), commands::CommandResult(commands::kPasteStopped));

  // A host that was given no clipboard cannot tell a copy from none, so it never copies.
  commands::HostCommandBodies blind{{injector, [](std::chrono::milliseconds) {}, ""}};
  EXPECT_FALSE(blind.copy_selected_text().has_value());
}

}  // namespace
}  // namespace tavro::selection
