/*
 * Tests the real HostCommandBodies through the command table. Commands with fixed answers give the
 * same answer on repeated calls, argument refusals come before the fixed text, every command
 * answers the JSON kind the page reads, and add_gnome_shortcut passes on what the desktop binding
 * returns. The fixture builds bodies from a fake key injector, a sleep that returns at once, a
 * backend URL and a fake desktop shortcut. Its runner is inline, so each dispatch answers before
 * it returns.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/commands/command_table.h"
#include "core/commands/host_command_bodies.h"
#include "loopback_http_server.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_desktop_shortcut.h"
#include "platform/fake/fake_key_injector.h"
#include "platform/fake/fake_task_runners.h"

namespace tavro::commands {
namespace {

using nlohmann::json;

class HostCommandsTest : public ::testing::Test {
 protected:
  // Expects each name to be taken and returns the single answer. When nothing answered, it returns
  // the error "no answer", so the gap shows in the comparison instead of throwing from an empty
  // optional.
  CommandResult call(std::string_view name, const json& args) {
    std::optional<CommandResult> answer;
    EXPECT_EQ(table.dispatch(name, args, [&](CommandResult r) { answer = std::move(r); }),
              Dispatch::kTaken);
    return answer.value_or(tl::unexpected(std::string("no answer")));
  }

  fake::FakeApp app{::testing::TempDir() + "/host_commands"};
  fake::FakeKeyInjector injector;
  fake::FakeDesktopShortcut desktop_shortcut;
  // Positional fields: injector, sleep, backend, a null desktop access, and then the fake desktop
  // shortcut.
  HostCommandBodies bodies{{injector, [](std::chrono::milliseconds) {}, "http://127.0.0.1:9",
                            nullptr, &desktop_shortcut}};
  StateRegistry state;
  fake::InlineTaskRunner runner;
  CommandTable table{bodies, app.handle, state, runner};
};

TEST_F(HostCommandsTest, FixedAnswersAreTheSameOnEveryCall) {
  const std::string rtf_text = "RTF clipboard er ikke implementeret på denne platform endnu.";
  struct Case {
    const char* name;
    json args;
    CommandResult expected;
  };
  // Errors are compared by their whole text. write_corrected_rtf answers null for both empty text
  // with no break and non-empty text with a break.
  const Case cases[] = {
      {"selection_is_word_list", json::object(), false},
      {"selection_ends_with_paragraph_break", json::object(), false},
      {"selection_is_bullet", {{"ignored", true}}, false},
      {"check_accessibility_access", json::object(), true},
      {"request_accessibility_access", json::object(), true},
      {"read_clipboard_rtf", json::object(), tl::unexpected(rtf_text)},
      {"write_clipboard_rtf",
       {{"rtf", "{\\rtf1 x}"}, {"plainText", "x"}},
       tl::unexpected(rtf_text)},
      {"write_corrected_rtf", {{"text", "x"}, {"paragraphBreak", true}}, nullptr},
      {"write_corrected_rtf", {{"text", ""}, {"paragraphBreak", false}}, nullptr},
      {"replace_word_selection",
       {{"text", "x"}},
       tl::unexpected(std::string("Direkte Word-erstatning er kun implementeret på macOS."))},
  };
  for (const auto& c : cases) {
    // Three calls per case, so an answer that changes after the first call fails.
    for (int repeat = 0; repeat < 3; ++repeat) {
      SCOPED_TRACE(std::string(c.name) + " call " + std::to_string(repeat));
      const auto answer = call(c.name, c.args);
      // Whether it succeeded must match first, since reading value or error from the wrong side is
      // not allowed.
      ASSERT_EQ(answer.has_value(), c.expected.has_value());
      if (answer) {
        EXPECT_EQ(*answer, *c.expected);
      } else {
        EXPECT_EQ(answer.error(), c.expected.error());
      }
    }
  }
}

// A malformed call is refused with the decoding error naming the key, never with the platform's
// fixed text.
TEST_F(HostCommandsTest, ArgumentErrorComesBeforeTheFixedText) {
  const auto missing_plain = call("write_clipboard_rtf", {{"rtf", "{\\rtf1}"}});
  ASSERT_FALSE(missing_plain.has_value());
  EXPECT_NE(missing_plain.error().find("plainText"), std::string::npos) << missing_plain.error();
  EXPECT_EQ(missing_plain.error().find("RTF clipboard"), std::string::npos);

  const auto bad_break = call("write_corrected_rtf", {{"text", "x"}, {"paragraphBreak", "true"}});
  ASSERT_FALSE(bad_break.has_value());
  EXPECT_NE(bad_break.error().find("paragraphBreak"), std::string::npos);

  // replace_word_selection without text must not reach the macOS-only message.
  const auto word = call("replace_word_selection", json::object());
  ASSERT_FALSE(word.has_value());
  EXPECT_EQ(word.error().find("macOS"), std::string::npos) << word.error();
}

// The real bodies answer each command with the JSON kind that the page reads from it. Every
// command of the table is listed, so a new one must state its answer here.
TEST(HostCommandAnswersTest, EveryBodyAnswersTheKindThePageReads) {
  // A local service answers every request with a correctedText body, so correct_text can produce a
  // text answer.
  test_support::LoopbackHttpServer service([](const test_support::ReceivedRequest&) {
    return test_support::CannedResponse{.body = R"({"correctedText":"rettet"})"};
  });
  fake::FakeApp app{::testing::TempDir() + "/host_command_answers"};
  std::filesystem::create_directories(*app.folders.downloads_dir());  // where the report goes
  fake::FakeKeyInjector injector;
  HostCommandBodies bodies{{injector, [](std::chrono::milliseconds) {}, service.base_url()}};
  StateRegistry state;
  fake::InlineTaskRunner runner;
  CommandTable table{bodies, app.handle, state, runner};

  // Only the JSON type of a success is checked, not its value.
  enum class Kind { kNull, kBoolean, kText, kError };
  struct Case {
    const char* name;
    json args;
    Kind kind;
  };
  const json rtf_args = {{"originalRtf", "{\\rtf1 Hej verdn}"},
                         {"originalText", "Hej verdn"},
                         {"correctedText", "Hej verden"}};
  const Case cases[] = {
      {"correct_text", {{"text", "retet"}, {"language", "da"}}, Kind::kText},
      // The fakes' clipboard never changes, so the copy counts as failed and no paste follows.
      {"copy_selected_text", json::object(), Kind::kError},
      {"paste_text", json::object(), Kind::kText},
      {"write_diagnostic_log", {{"message", "Shortcut triggered"}}, Kind::kNull},
      {"write_diagnostic_lines", {{"messages", {"Copy started", "Copy completed"}}}, Kind::kNull},
      {"export_diagnostic_report", json::object(), Kind::kText},
      {"report_folder", json::object(), Kind::kText},
      {"complete_onboarding", json::object(), Kind::kNull},
      {"show_main_window", json::object(), Kind::kNull},
      {"hide_main_window", json::object(), Kind::kNull},
      {"replace_powerpoint_rtf_text", rtf_args, Kind::kText},
      {"read_clipboard_rtf", json::object(), Kind::kError},
      {"write_clipboard_rtf", {{"rtf", "{\\rtf1 x}"}, {"plainText", "x"}}, Kind::kError},
      {"write_corrected_rtf", {{"text", "x"}, {"paragraphBreak", false}}, Kind::kNull},
      {"replace_word_selection", {{"text", "x"}}, Kind::kError},
      {"selection_is_word_list", json::object(), Kind::kBoolean},
      {"selection_ends_with_paragraph_break", json::object(), Kind::kBoolean},
      {"selection_is_bullet", json::object(), Kind::kBoolean},
      {"check_accessibility_access", json::object(), Kind::kBoolean},
      {"request_accessibility_access", json::object(), Kind::kBoolean},
      // These bodies have no desktop binding to add the shortcut to, and no desktop to ask.
      {"add_gnome_shortcut", json::object(), Kind::kError},
      {"desktop_access", json::object(), Kind::kError},
      {"request_input_access", json::object(), Kind::kError},
  };
  std::set<std::string> listed = {"set_tray_status"};  // needs a tray; the tray tests cover it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case name goes into listed. At the end that set must equal the table's names, so a
    // command with no case here fails the last check.
    listed.insert(c.name);
    std::optional<CommandResult> answer;
    table.dispatch(c.name, c.args, [&](CommandResult r) { answer = std::move(r); });
    ASSERT_TRUE(answer.has_value());
    if (c.kind == Kind::kError) {
      // When a case expected to fail succeeds, dump prints the value it answered.
      EXPECT_FALSE(answer->has_value()) << answer->value_or(nullptr).dump();
      continue;
    }
    ASSERT_TRUE(answer->has_value()) << answer->error();
    const json& value = **answer;
    EXPECT_TRUE(c.kind == Kind::kNull      ? value.is_null()
                : c.kind == Kind::kBoolean ? value.is_boolean()
                                           : value.is_string())
        << value.dump();
  }
  const auto names = CommandTable::names();
  EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));
}

// Each call goes to the binding (adds reaches 2) and answers present both times, so adding an
// already present shortcut is not refused.
TEST_F(HostCommandsTest, AddGnomeShortcutAnswersPresentOnceAddedAndOnEveryLaterCall) {
  for (int repeat = 0; repeat < 2; ++repeat) {
    const auto answer = call("add_gnome_shortcut", json::object());
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, json({{"gnome_shortcut", "present"}}));
  }
  EXPECT_EQ(desktop_shortcut.adds, 2);
}

// The binding's refusal text is returned unchanged. Bodies built without a desktop shortcut answer
// their own fixed text instead.
TEST_F(HostCommandsTest, AddGnomeShortcutPassesTheRefusalOnAndNeverClaimsSuccess) {
  desktop_shortcut.error = "GNOME ville ikke gemme genvejen.";
  EXPECT_EQ(call("add_gnome_shortcut", json::object()),
            tl::unexpected(std::string("GNOME ville ikke gemme genvejen.")));

  // A desktop without such bindings has no seam at all.
  HostCommandBodies without_binding{{injector, [](std::chrono::milliseconds) {}, "unix:/x"}};
  // Shares the fixture's app, state and runner; only the bodies differ.
  CommandTable table_without{without_binding, app.handle, state, runner};
  std::optional<CommandResult> answer;
  table_without.dispatch("add_gnome_shortcut", json::object(),
                         [&](CommandResult r) { answer = r; });
  EXPECT_EQ(answer, tl::unexpected(std::string("Genvejen kan kun lægges ind på GNOME.")));
}

}  // namespace
}  // namespace tavro::commands
