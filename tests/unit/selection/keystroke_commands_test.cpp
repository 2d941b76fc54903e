#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "core/commands/host_command_bodies.h"
#include "platform/fake/fake_key_injector.h"

namespace tavro::selection {
namespace {

using commands::CommandResult;
using platform::KeyRecord;
using platform::kKeyUp;
using std::chrono::milliseconds;

constexpr KeyRecord down(std::uint16_t key) {
  return {key, 0, 0, 0, 0};
}
constexpr KeyRecord up(std::uint16_t key) {
  return {key, 0, kKeyUp, 0, 0};
}

// One pause of the injected sleep, with the number of batches submitted before it.
struct Pause {
  milliseconds length;
  std::size_t batches_before;
  friend bool operator==(const Pause&, const Pause&) = default;
};

class KeystrokeCommandsTest : public ::testing::Test {
 protected:
  fake::FakeKeyInjector injector;
  std::vector<Pause> pauses;
  commands::HostCommandBodies bodies{{injector,
                                      [this](milliseconds ms) {
                                        pauses.push_back({ms, injector.batches.size()});
                                      },
                                      "http://127.0.0.1:9"}};

  CommandResult run(bool paste) {
    return paste ? bodies.paste_text() : bodies.copy_selected_text();
  }
};

TEST_F(KeystrokeCommandsTest, ReleasesModifiersPausesThenInjectsTheChord) {
  struct Case {
    const char* command;
    bool paste;
    std::uint16_t key;
  };
  for (const Case c : {Case{"copy_selected_text", false, 0x43}, Case{"paste_text", true, 0x56}}) {
    SCOPED_TRACE(c.command);
    injector.batches.clear();
    injector.release_waits.clear();
    pauses.clear();

    const auto answer = run(c.paste);

    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_TRUE(answer->is_null());
    const std::vector<std::vector<KeyRecord>> expected = {
        {up(0x10), up(0x11)},
        {down(0x11), down(c.key), up(c.key), up(0x11)},
    };
    EXPECT_EQ(injector.batches, expected);
    // The pause lies between the two submissions and goes through the injected sleep only.
    EXPECT_EQ(pauses, (std::vector<Pause>{{milliseconds(80), 1}}));
    // The wait for the shortcut's keys comes before anything is injected.
    EXPECT_EQ(injector.release_waits, std::vector<std::size_t>{0});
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
    injector.counts = {released, 4};
    const auto answer = run(false);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(injector.batches.size(), 2u);
  }
}

// Keystrokes run on worker threads. A second one asked for while the first pauses between its two
// batches waits for the first to finish: chords never interleave.
TEST(KeystrokeCommandsThreads, ASecondKeystrokeWaitsForTheFirst) {
  fake::FakeKeyInjector injector;
  std::atomic<int> sleeps{0};
  std::promise<void> first_pausing;
  commands::HostCommandBodies bodies{{injector,
                                      [&](milliseconds) {
                                        if (sleeps++ == 0) {
                                          first_pausing.set_value();
                                          std::this_thread::sleep_for(milliseconds(100));
                                        }
                                      },
                                      "http://127.0.0.1:9"}};
  std::thread copy([&] { EXPECT_TRUE(bodies.copy_selected_text().has_value()); });
  first_pausing.get_future().wait();
  std::thread paste([&] { EXPECT_TRUE(bodies.paste_text().has_value()); });
  copy.join();
  paste.join();

  const std::vector<std::vector<KeyRecord>> expected = {
      {up(0x10), up(0x11)},
      {down(0x11), down(0x43), up(0x43), up(0x11)},
      {up(0x10), up(0x11)},
      {down(0x11), down(0x56), up(0x56), up(0x11)},
  };
  EXPECT_EQ(injector.batches, expected);
}

}  // namespace
}  // namespace tavro::selection
