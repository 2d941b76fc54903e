#include <gtest/gtest.h>

#include "core/commands/command_table.h"
#include "core/commands/host_command_bodies.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_desktop_shortcut.h"
#include "platform/fake/fake_key_injector.h"

namespace tavro::commands {
namespace {

using nlohmann::json;

class InlineRunner final : public TaskRunner {
 public:
  void run(std::function<void()> task) override { task(); }
};

// The host's add_gnome_shortcut, from the page's invocation to the desktop binding's seam.
struct AddGnomeShortcut {
  explicit AddGnomeShortcut(platform::DesktopShortcut* shortcut)
      : bodies({injector, [](std::chrono::milliseconds) {}, "http://127.0.0.1:9", nullptr,
                shortcut}) {}

  CommandResult call() {
    std::optional<CommandResult> answer;
    EXPECT_EQ(table.dispatch("add_gnome_shortcut", json::object(),
                             [&](CommandResult r) { answer = std::move(r); }),
              Dispatch::kTaken);
    return answer.value_or(tl::unexpected(std::string("no answer")));
  }

  fake::FakeApp app{::testing::TempDir() + "/add_gnome_shortcut"};
  fake::FakeKeyInjector injector;
  HostCommandBodies bodies;
  StateRegistry state;
  InlineRunner runner;
  CommandTable table{bodies, app.handle, state, runner};
};

TEST(AddGnomeShortcutCommand, AnswersPresentOnceAddedAndOnEveryLaterCall) {
  fake::FakeDesktopShortcut shortcut;
  AddGnomeShortcut host(&shortcut);
  for (int repeat = 0; repeat < 2; ++repeat) {
    const auto answer = host.call();
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, json({{"gnome_shortcut", "present"}}));
  }
  EXPECT_EQ(shortcut.adds, 2);
}

TEST(AddGnomeShortcutCommand, PassesTheDesktopsRefusalOnAndNeverClaimsSuccess) {
  fake::FakeDesktopShortcut shortcut;
  shortcut.error = "GNOME ville ikke gemme genvejen.";
  AddGnomeShortcut failing(&shortcut);
  EXPECT_EQ(failing.call(), tl::unexpected(std::string("GNOME ville ikke gemme genvejen.")));

  AddGnomeShortcut without_binding(nullptr);
  EXPECT_EQ(without_binding.call(),
            tl::unexpected(std::string("Genvejen kan kun lægges ind på GNOME.")));
}

}  // namespace
}  // namespace tavro::commands
