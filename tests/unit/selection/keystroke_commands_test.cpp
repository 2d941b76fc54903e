/*
 * Checks the copy and paste command bodies against a fake key injector and a fake clipboard: which
 * key batches they submit, which pauses they take, and what error text a short count gives. The
 * fixture's on_submit hook stands in for the focused application and fills the clipboard when a
 * copy chord arrives, so a copy can succeed. Every pause goes through the sleep handed to the
 * bodies, and that sleep records it with the number of batches submitted so far. For a paste,
 * run() first does a copy and then wipes what the copy recorded, so each test compares only the
 * paste's own batches, waits and pauses.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "core/commands/host_command_bodies.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_key_injector.h"

namespace tavro::selection {
namespace {

using commands::CommandResult;
using platform::KeyRecord;
using platform::kKeyUp;
using std::chrono::milliseconds;

// Only the key and, for a release, the kKeyUp field are set; every other field stays zero, so
// these records compare equal to what the commands submit.
constexpr KeyRecord down(std::uint16_t key) {
  return {key, 0, 0, 0, 0};
}
constexpr KeyRecord up(std::uint16_t key) {
  return {key, 0, kKeyUp, 0, 0};
}

// One pause of the injected sleep, with the number of batches submitted before it.
struct Pause {
  milliseconds length;
  // Places the pause among the batches: {kModifierSettleTime, 1} means the settle pause ran after
  // the first batch and before the second.
  std::size_t batches_before;
  friend bool operator==(const Pause&, const Pause&) = default;
};

class KeystrokeCommandsTest : public ::testing::Test {
 protected:
  KeystrokeCommandsTest() {
    // The focused application copies whenever Ctrl+C arrives.
    injector.on_submit = [this](const std::vector<KeyRecord>& batch) {
      // In a chord batch the key's down record is third from the end (modifier down, key down, key
      // up, modifier up), so this also matches when releases lead the chord. The size check skips
      // a release-only batch of two records.
      if (batch.size() >= 4 && batch[batch.size() - 3] == down(0x43)) clipboard.put("markeret");
    };
  }

  fake::FakeKeyInjector injector;
  fake::FakeClipboard clipboard;
  std::vector<Pause> pauses;
  commands::HostCommandBodies bodies{{injector,
                                      [this](milliseconds ms) {
                                        // Stamps each pause with the batch count at that moment,
                                        // so a test checks where the pause fell and not only how
                                        // long it was.
                                        pauses.push_back({ms, injector.batches.size()});
                                      },
                                      "http://127.0.0.1:9", &clipboard}};

  // Copies, or pastes after a copy; only the command's own keys and pauses stay recorded.
  CommandResult run(bool paste) {
    if (!paste) return bodies.copy_selected_text();
    // The counts a case sets are meant for the paste. They are swapped out for the copy that comes
    // first and put back afterwards, so a short count cannot fail that copy.
    const auto counts = std::exchange(injector.counts, {});
    EXPECT_TRUE(bodies.copy_selected_text().has_value());
    injector.counts = counts;
    // Clearing after the copy leaves only the paste's own batches, release waits and pauses to
    // compare.
    injector.batches.clear();
    injector.release_waits.clear();
    pauses.clear();
    return bodies.paste_text();
  }
};

TEST_F(KeystrokeCommandsTest, ReleasesModifiersAndPausesOnlyAsTheKeyboardRequires) {
  using platform::ModifierRelease;
  struct Case {
    const char* name;
    ModifierRelease release;
    // A function of the command's key, so one case gives the expected batches for both copy and
    // paste.
    std::vector<std::vector<KeyRecord>> (*batches)(std::uint16_t key);
    std::vector<Pause> pauses;
  };
  const Case cases[] = {
      {"every key known to be up: the chord alone, at once",
       ModifierRelease::kNotNeeded,
       [](std::uint16_t key) {
         return std::vector<std::vector<KeyRecord>>{{down(0x11), down(key), up(key), up(0x11)}};
       },
       {}},
      {"keyboard unseen: the releases lead the chord, no pause",
       ModifierRelease::kWithChord,
       [](std::uint16_t key) {
         return std::vector<std::vector<KeyRecord>>{
             {up(0x10), up(0x11), down(0x11), down(key), up(key), up(0x11)}};
       },
       {}},
      {"a modifier still held: released, the settle time, then the chord",
       ModifierRelease::kSettle,
       [](std::uint16_t key) {
         // With kSettle the releases form a batch of their own, and the pause is stamped 1 because
         // exactly that batch went out before it.
         return std::vector<std::vector<KeyRecord>>{{up(0x10), up(0x11)},
                                                    {down(0x11), down(key), up(key), up(0x11)}};
       },
       {{kModifierSettleTime, 1}}},
  };
  struct Command {
    const char* name;
    bool paste;
    std::uint16_t key;
  };
  for (const Case& c : cases) {
    for (const Command command :
         {Command{"copy_selected_text", false, 0x43}, Command{"paste_text", true, 0x56}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + command.name);
      injector.release = c.release;
      injector.batches.clear();
      injector.release_waits.clear();
      pauses.clear();

      const auto answer = run(command.paste);

      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_TRUE(answer->is_null());
      EXPECT_EQ(injector.batches, c.batches(command.key));
      // A pause goes through the injected sleep only.
      EXPECT_EQ(pauses, c.pauses);
      // The wait for the shortcut's keys comes before anything is injected.
      EXPECT_EQ(injector.release_waits, std::vector<std::size_t>{0});
    }
  }
}

TEST_F(KeystrokeCommandsTest, ShortChordCountFailsWithTheInsertedCountAndNothingUndone) {
  struct Case {
    const char* platform;
    unsigned inserted;
    const char* message;
  };
  const Case cases[] = {
      {"Windows", 0, "Windows sendte kun 0 af 4 tastetryk"},
      {"Windows", 2, "Windows sendte kun 2 af 4 tastetryk"},
      {"Windows", 3, "Windows sendte kun 3 af 4 tastetryk"},
      {"X11", 0, "X11 sendte kun 0 af 4 tastetryk"},
      {"Windows", 5, "Windows sendte kun 5 af 4 tastetryk"},
  };
  for (const auto& c : cases) {
    for (const bool paste : {false, true}) {
      SCOPED_TRACE(std::string(c.message) + (paste ? " (paste)" : " (copy)"));
      injector.batches.clear();
      injector.name = c.platform;
      injector.release = platform::ModifierRelease::kSettle;
      // The first count answers the release batch and the second the four-record chord. Any count
      // but four fails, five included, and the error names the injector's platform and the
      // inserted count: for example {2, 3} gives "Windows sendte kun 3 af 4 tastetryk".
      injector.counts = {2, c.inserted};

      const auto answer = run(paste);

      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), c.message);
      // No compensating releases follow a short count.
      EXPECT_EQ(injector.batches.size(), 2u);
    }
  }
}

TEST_F(KeystrokeCommandsTest, ShortCountOnTheModifierReleaseIsNoFailure) {
  for (const unsigned released : {0u, 1u}) {
    SCOPED_TRACE(released);
    injector.batches.clear();
    injector.release = platform::ModifierRelease::kSettle;
    // Here the first count is for the two-record release batch. With 0 or 1 of 2 released, the
    // command still succeeds and the chord still goes out as the second batch.
    injector.counts = {released, 4};
    const auto answer = run(false);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(injector.batches.size(), 2u);
  }
}

TEST_F(KeystrokeCommandsTest, ReleasesSentWithTheChordAreNoPartOfItsCount) {
  struct Case {
    unsigned inserted;  // of the six records: two releases, then the chord
    const char* error;  // empty when the chord went in whole
  };
  // With kWithChord all six records go out as one batch, and the two releases are taken off the
  // inserted count before it is held against four: 5 gives 3 of 4, while 1 and 0 both give 0 of 4.
  for (const Case c : {Case{6, ""}, Case{5, "Windows sendte kun 3 af 4 tastetryk"},
                       Case{1, "Windows sendte kun 0 af 4 tastetryk"},
                       Case{0, "Windows sendte kun 0 af 4 tastetryk"}}) {
    SCOPED_TRACE(c.inserted);
    injector.release = platform::ModifierRelease::kWithChord;
    injector.counts = {c.inserted};
    const auto answer = run(false);
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(answer.has_value());
    } else {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace tavro::selection
