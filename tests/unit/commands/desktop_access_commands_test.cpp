/*
 * Tests how a desktop access report becomes the page's answer: the JSON fields
 * desktop_access_answer writes, the lines missing_lines writes for what the desktop lacks, and the
 * two desktop commands served through the command table by the real host bodies. report_of builds
 * reports whose desktop, version and consent are fixed. ScriptedAccess and FixedShortcut stand in
 * for the desktop and its shortcut binding, with values each test sets.
 */
#include "core/commands/desktop_access_commands.h"

#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/commands/command_table.h"
#include "core/commands/host_command_bodies.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_key_injector.h"
#include "platform/fake/fake_task_runners.h"

namespace tavro::commands {
namespace {

using ::testing::HasSubstr;

// Only session, shortcut, keys and clipboard vary. Desktop "gnome", version "43" and consent
// "needed" are fixed, and the answer test reads the version back.
platform::DesktopAccessReport report_of(std::string session, std::string shortcut, std::string keys,
                                        std::string clipboard) {
  platform::DesktopAccessReport report;
  report.session = std::move(session);
  report.desktop = "gnome";
  report.desktop_version = "43";
  report.shortcut = std::move(shortcut);
  report.keys = std::move(keys);
  report.clipboard = std::move(clipboard);
  report.consent = "needed";
  return report;
}

class ScriptedAccess final : public platform::DesktopAccess {
 public:
  // A Wayland report with shortcut, keys and clipboard all through the portal. Only the desktop
  // name is overridden, so a test can choose GNOME or another desktop.
  platform::DesktopAccessReport report() override {
    auto report = report_of("wayland", "portal", "portal", "portal");
    report.desktop = desktop;
    return report;
  }
  std::string desktop = "gnome";
  tl::expected<std::string, platform::InputAccessFailure> request_input_access() override {
    return answer;
  }
  // Defaults to a grant; a test assigns a failure here to reach the refusal path.
  tl::expected<std::string, platform::InputAccessFailure> answer = std::string("granted");
};

TEST(DesktopAccessAnswer, HasEveryFieldOfTheContract) {
  // Built from a report alone, the answer has all eleven keys. gnome_shortcut is "not-applicable"
  // even though the report's desktop is gnome, and missing is an empty array for an X11 session.
  const auto answer = desktop_access_answer(report_of("x11", "x11-grab", "xtest", "x11"));
  for (const char* key : {"session", "desktop", "desktop_version", "shortcut", "keys", "clipboard",
                          "consent", "consent_prompt", "missing", "gnome_shortcut", "tray"}) {
    EXPECT_TRUE(answer.contains(key)) << key;
  }
  EXPECT_EQ(answer["desktop_version"], "43");
  EXPECT_EQ(answer["gnome_shortcut"], "not-applicable");
  EXPECT_EQ(answer["consent_prompt"], "dialog");
  EXPECT_EQ(answer["tray"], "present");
  EXPECT_TRUE(answer["missing"].is_array());
  EXPECT_TRUE(answer["missing"].empty());
}

// One plain line per part that is missing, and none where the desktop offers everything.
TEST(MissingLines, NameEachPartTheDesktopLacks) {
  struct Case {
    const char* name;
    platform::DesktopAccessReport report;
    std::vector<const char*> expected;  // a word of each line, in order
  };
  // Each expected entry is a word that line i must contain, so both the number and the order of
  // lines are checked. Weston, with no keys and no clipboard, gives a line with Ctrl+C, then a
  // line with udklipsholderen.
  const Case cases[] = {
      {"X11", report_of("x11", "x11-grab", "xtest", "x11"), {}},
      {"sway",
       report_of("wayland", "command-only", "virtual-keyboard", "data-control"),
       {"genvejen"}},
      // A shortcut of the user's own cannot help where Tavro cannot work: no step for it.
      {"GNOME 43", report_of("wayland", "command-only", "portal", "none"), {"udklipsholderen"}},
      {"weston",
       report_of("wayland", "command-only", "none", "none"),
       {"Ctrl+C", "udklipsholderen"}},
      {"KDE", report_of("wayland", "portal", "portal", "data-control"), {}},
      {"KDE 5.27 where the portal did not bind the shortcut",
       report_of("wayland", "command-only", "portal", "data-control"),
       {"genvejen"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = missing_lines(c.report);
    ASSERT_EQ(lines.size(), c.expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_THAT(lines[i], HasSubstr(c.expected[i]));
  }
}

// The page's two questions about the desktop are entries of the host's command table, with the
// real bodies behind them.
TEST(DesktopAccessCommands, AnswerThroughTheCommandTable) {
  ScriptedAccess access;
  fake::FakeApp app{::testing::TempDir() + "/desktop_access_commands"};
  fake::FakeKeyInjector injector;
  // Real host bodies over the scripted desktop, with a sleep that returns at once and a backend
  // address that is not served.
  HostCommandBodies bodies{{.injector = injector,
                            .sleep = [](std::chrono::milliseconds) {},
                            .backend = "unix:/nonexistent",
                            .desktop_access = &access}};
  StateRegistry state;
  fake::InlineTaskRunner tasks;
  CommandTable table{bodies, app.handle, state, tasks};
  std::optional<CommandResult> reply;
  // Clears reply first, so an answer left over from the previous command cannot pass the next
  // check.
  const auto ask = [&](std::string_view name) {
    reply.reset();
    EXPECT_EQ(table.dispatch(name, nlohmann::json::object(),
                             [&](CommandResult result) { reply = std::move(result); }),
              Dispatch::kTaken);
  };

  ask("desktop_access");
  ASSERT_TRUE(reply && *reply);
  EXPECT_EQ((**reply)["keys"], "portal");

  ask("request_input_access");
  ASSERT_TRUE(reply && *reply);
  EXPECT_EQ(**reply, (nlohmann::json{{"consent", "granted"}}));

  // After the scripted failure, the refusal text must equal input_access_error for that same
  // failure.
  access.answer = tl::unexpected(platform::InputAccessFailure::kNoAnswer);
  ask("request_input_access");
  ASSERT_TRUE(reply && !*reply);
  EXPECT_EQ(reply->error(), input_access_error(platform::InputAccessFailure::kNoAnswer));
}

// Reports a fixed shortcut state, and add always succeeds.
class FixedShortcut final : public platform::DesktopShortcut {
 public:
  explicit FixedShortcut(platform::DesktopShortcutState state) : state_(state) {}
  platform::DesktopShortcutState state() override { return state_; }
  tl::expected<void, std::string> add() override { return {}; }

 private:
  platform::DesktopShortcutState state_;
};

// The page offers to make GNOME's own shortcut only while the answer says it is absent.
TEST(DesktopAccessAnswer, ReportsGnomesOwnShortcutOnGnomeOnly) {
  struct Case {
    const char* desktop;
    platform::DesktopShortcutState state;
    const char* expected;
  };
  const Case cases[] = {
      {"gnome", platform::DesktopShortcutState::kPresent, "present"},
      {"gnome", platform::DesktopShortcutState::kAbsent, "absent"},
      {"sway", platform::DesktopShortcutState::kAbsent, "not-applicable"},
  };
  // Given a shortcut, the answer reports its state only when the desktop is gnome. Sway gives
  // "not-applicable" even while the shortcut is absent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop);
    ScriptedAccess access;
    access.desktop = c.desktop;
    FixedShortcut shortcut(c.state);
    EXPECT_EQ(desktop_access_answer(access, &shortcut)["gnome_shortcut"], c.expected);
  }
}

}  // namespace
}  // namespace tavro::commands
