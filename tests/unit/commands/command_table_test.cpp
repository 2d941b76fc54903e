/*
 * Checks the command table's dispatch against recording bodies: which names it declines, how it
 * decodes or refuses arguments, and which commands run as tasks. RecordingBodies logs each body
 * call as a string that spells out its decoded arguments, so a test compares that log with the
 * call it expects. TableRig builds a fake app, bodies, a state registry and a task runner, and
 * hands them to one CommandTable. The runner type decides how tasks run: inline, each on its own
 * thread, or held until the test runs them. The fixture registers a tray status before each test,
 * while the tests that build their own rig start without one.
 */
#include "core/commands/command_table.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "core/tray/tray_status.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_main_loop.h"
#include "platform/fake/fake_task_runners.h"

namespace tavro::commands {
namespace {

using nlohmann::json;

// Records which body ran with which decoded arguments; answers "ok".
class RecordingBodies : public CommandBodies {
 public:
  // Call log in call order, appended only through record() under mutex_, so bodies running on
  // several threads still leave whole entries.
  std::vector<std::string> calls;

  CommandResult correct_text(AppHandle&, const std::string& text,
                             const std::string& language) override {
    // The entry is the body name followed by its decoded arguments, e.g. "correct_text(hej,da)",
    // which is the form the expected_call strings use.
    return record("correct_text(" + text + "," + language + ")");
  }
  CommandResult copy_selected_text() override { return record("copy_selected_text"); }
  CommandResult paste_text() override { return record("paste_text"); }
  CommandResult set_tray_status(tray::TrayStatus&, const std::string& value) override {
    return record("set_tray_status(" + value + ")");
  }
  CommandResult write_diagnostic_log(AppHandle&, const std::string& message) override {
    return record("write_diagnostic_log(" + message + ")");
  }
  CommandResult write_diagnostic_lines(AppHandle&,
                                       const std::vector<std::string>& messages) override {
    std::string joined;
    // Comma-joined, so {"Copy started", "Copy completed"} logs as "write_diagnostic_lines(Copy
    // started,Copy completed)" and an empty array logs as "write_diagnostic_lines()".
    for (const auto& message : messages) joined += (joined.empty() ? "" : ",") + message;
    return record("write_diagnostic_lines(" + joined + ")");
  }
  CommandResult export_diagnostic_report(AppHandle&) override {
    return record("export_diagnostic_report");
  }
  CommandResult report_folder(AppHandle&) override { return record("report_folder"); }
  CommandResult show_changed_words(AppHandle&, tray::TrayStatus&,
                                   const std::vector<std::string>& from,
                                   const std::vector<std::string>& to, bool notify) override {
    std::string joined;
    // Pairs from[i] with to[i] only up to the shorter list; from {"teskt"}, to {"tekst"} and
    // notify true log as "show_changed_words(teskt>tekst,notify)".
    for (std::size_t i = 0; i < from.size() && i < to.size(); ++i)
      joined += (joined.empty() ? "" : ",") + from[i] + ">" + to[i];
    return record("show_changed_words(" + joined + (notify ? ",notify)" : ")"));
  }
  CommandResult complete_onboarding(AppHandle&) override { return record("complete_onboarding"); }
  CommandResult show_main_window(AppHandle&) override { return record("show_main_window"); }
  CommandResult hide_main_window(AppHandle&) override { return record("hide_main_window"); }
  CommandResult replace_powerpoint_rtf_text(const std::string& rtf, const std::string& original,
                                            const std::string& corrected) override {
    return record("replace_powerpoint_rtf_text(" + rtf + "," + original + "," + corrected + ")");
  }
  CommandResult read_clipboard_rtf() override { return record("read_clipboard_rtf"); }
  CommandResult write_clipboard_rtf(const std::string& rtf, const std::string& plain) override {
    return record("write_clipboard_rtf(" + rtf + "," + plain + ")");
  }
  CommandResult write_corrected_rtf(const std::string& text, bool paragraph_break) override {
    return record("write_corrected_rtf(" + text + "," + (paragraph_break ? "true" : "false") + ")");
  }
  CommandResult replace_word_selection(const std::string& text) override {
    return record("replace_word_selection(" + text + ")");
  }
  CommandResult selection_is_word_list() override { return record("selection_is_word_list"); }
  CommandResult selection_ends_with_paragraph_break() override {
    return record("selection_ends_with_paragraph_break");
  }
  CommandResult selection_is_bullet() override { return record("selection_is_bullet"); }
  CommandResult check_accessibility_access() override {
    return record("check_accessibility_access");
  }
  CommandResult request_accessibility_access() override {
    return record("request_accessibility_access");
  }
  CommandResult add_gnome_shortcut() override { return record("add_gnome_shortcut"); }
  CommandResult desktop_access() override { return record("desktop_access"); }
  CommandResult request_input_access() override { return record("request_input_access"); }

 protected:
  // Every body answers the same "ok", so tests tell calls apart by the log and not by the answer.
  // The lock is needed because ThreadPerTaskRunner can run two bodies at the same time.
  CommandResult record(std::string call) {
    std::lock_guard lock(mutex_);
    calls.push_back(std::move(call));
    return "ok";
  }
  std::mutex mutex_;
};

// A command table over <Bodies>, with an app, a state and a runner of its own.
template <class Bodies, class Runner>
struct TableRig {
  // The recording bodies take the app handle but never read from it, so the fake app's folder is
  // only a path.
  fake::FakeApp app{"/nonexistent"};
  Bodies bodies;
  StateRegistry state;
  Runner runner;
  // Declared after bodies, app, state and runner, so each is already constructed when the table is
  // built; members are initialised in the order they are declared.
  CommandTable table{bodies, app.handle, state, runner};
};

// Tasks run inline, so that synchronous and task commands can be checked the same way.
class CommandTableTest : public ::testing::Test,
                         protected TableRig<RecordingBodies, fake::InlineTaskRunner> {
 protected:
  // Gives the state registry a tray status whose menu items are fakes, so set_tray_status can pass
  // the state check and reach its body. The rig-based test leaves this out to see the refusal.
  CommandTableTest() {
    state.register_tray_status(std::make_shared<tray::TrayStatus>(
        app.handle, main_loop, std::make_shared<fake::FakeMenuItem>("status", false),
        std::make_shared<fake::FakeMenuItem>("cancel", false)));
  }

  // Dispatches and returns the single answer, failing the test if there is not exactly one.
  std::optional<CommandResult> call(std::string_view name, const json& args) {
    // Collects every call of the reply callback, so an answer sent twice or never sent shows up as
    // a count other than one.
    std::vector<CommandResult> answers;
    const auto outcome = table.dispatch(name, args, [&](CommandResult r) { answers.push_back(r); });
    // A declined name must not answer at all. nullopt marks a decline, which is different from a
    // refusal: a refusal is an answer that holds an error.
    if (outcome == Dispatch::kDeclined) {
      EXPECT_TRUE(answers.empty());
      return std::nullopt;
    }
    EXPECT_EQ(answers.size(), 1u) << name;
    // at(0) throws instead of reading past the end when no answer came, after the EXPECT above has
    // already recorded the failure.
    return answers.at(0);
  }

  fake::FakeMainLoop main_loop;
};

// Each case either names the exact body call expected, or gives nullptr with words the refusal
// must contain. Keys a command does not read are ignored; missing keys, null values and wrong
// types refuse the call.
TEST_F(CommandTableTest, DecodesArgumentsStrictly) {
  struct Case {
    const char* name;
    json args;
    const char* expected_call;  // nullptr when the invocation is refused
    std::vector<std::string> refusal_mentions;
  };
  // Cases to note: a null message counts as missing, and the string "true" is not a boolean. When
  // both text and paragraphBreak are wrong, the refusal names `text`. A "ready" status that
  // carries from/to goes to show_changed_words instead of set_tray_status.
  const Case cases[] = {
      {"paste_text", json::object(), "paste_text", {}},
      {"paste_text", {{"extra", 1}, {"text", 5}}, "paste_text", {}},
      {"write_diagnostic_log",
       {{"message", "Copy started"}},
       "write_diagnostic_log(Copy started)",
       {}},
      {"write_diagnostic_log", json::object(), nullptr, {"message", "write_diagnostic_log"}},
      {"write_diagnostic_log",
       {{"message", nullptr}},
       nullptr,
       {"message", "write_diagnostic_log"}},
      {"write_diagnostic_lines",
       {{"messages", {"Copy started", "Copy completed"}}},
       "write_diagnostic_lines(Copy started,Copy completed)",
       {}},
      {"write_diagnostic_lines", {{"messages", json::array()}}, "write_diagnostic_lines()", {}},
      {"write_diagnostic_lines",
       {{"messages", "Copy started"}},
       nullptr,
       {"messages", "string, expected an array of strings"}},
      {"write_diagnostic_lines",
       {{"messages", {"Copy started", 7}}},
       nullptr,
       {"messages", "number in the array"}},
      {"write_corrected_rtf",
       {{"text", "a"}, {"paragraphBreak", true}},
       "write_corrected_rtf(a,true)",
       {}},
      {"write_corrected_rtf",
       {{"text", "a"}, {"paragraphBreak", "true"}},
       nullptr,
       {"paragraphBreak", "write_corrected_rtf"}},
      {"write_corrected_rtf",
       {{"text", 1}, {"paragraphBreak", "x"}},
       nullptr,
       {"`text`", "write_corrected_rtf"}},
      {"set_tray_status", {{"value", 3}}, nullptr, {"value", "set_tray_status"}},
      {"set_tray_status", {{"value", "working"}}, "set_tray_status(working)", {}},
      {"set_tray_status",
       {{"value", "ready"}, {"from", {"teskt"}}, {"to", {"tekst"}}, {"notify", true}},
       "show_changed_words(teskt>tekst,notify)",
       {}},
      {"set_tray_status",
       {{"value", "ready"}, {"from", {"teskt"}}, {"to", {"tekst"}}, {"notify", false}},
       "show_changed_words(teskt>tekst)",
       {}},
      // Words go only with "ready"; with another status they are left aside.
      {"set_tray_status",
       {{"value", "on-clipboard"}, {"from", {"teskt"}}, {"to", {"tekst"}}, {"notify", true}},
       "set_tray_status(on-clipboard)",
       {}},
      {"set_tray_status",
       {{"value", "ready"}, {"from", {"teskt"}}, {"notify", true}},
       nullptr,
       {"`to`", "set_tray_status"}},
      {"set_tray_status",
       {{"value", "ready"}, {"from", {"teskt"}}, {"to", {"tekst"}}, {"notify", "ja"}},
       nullptr,
       {"notify", "set_tray_status"}},
      {"correct_text", {{"text", "hej"}, {"language", "da"}}, "correct_text(hej,da)", {}},
      {"correct_text", {{"text", "hej"}}, nullptr, {"language", "correct_text"}},
      {"replace_powerpoint_rtf_text",
       {{"originalRtf", "r"}, {"originalText", "o"}, {"correctedText", "c"}},
       "replace_powerpoint_rtf_text(r,o,c)",
       {}},
      {"replace_powerpoint_rtf_text",
       {{"originalRtf", "r"}, {"correctedText", "c"}},
       nullptr,
       {"originalText", "replace_powerpoint_rtf_text"}},
      {"write_clipboard_rtf", {{"rtf", "r"}}, nullptr, {"plainText", "write_clipboard_rtf"}},
      {"replace_word_selection", json::array(), nullptr, {"text", "replace_word_selection"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    // Cleared per case so the log holds only this case's call.
    bodies.calls.clear();
    const auto answer = call(c.name, c.args);
    // Every name in these cases is in the table, so a decline here means the table lost a name.
    ASSERT_TRUE(answer.has_value()) << "declined";
    if (c.expected_call) {
      ASSERT_TRUE(answer->has_value()) << answer->error();
      EXPECT_EQ(**answer, "ok");
      EXPECT_EQ(bodies.calls, std::vector<std::string>{c.expected_call});
    } else {
      ASSERT_FALSE(answer->has_value());
      // A refusal must happen before the body runs.
      EXPECT_TRUE(bodies.calls.empty()) << "the body ran after a refusal";
      for (const auto& mention : c.refusal_mentions) {
        EXPECT_NE(answer->error().find(mention), std::string::npos) << answer->error();
      }
    }
  }
}

TEST_F(CommandTableTest, DeclinesNamesThatAreNotExactlyInTheTable) {
  // Matching is exact: a case change, a trailing space, a prefix, the empty name, a prefixed form
  // and a plural are all declined, and no body runs.
  for (const char* name : {"Paste_text", "PASTE_TEXT", "paste_text ", "paste", "",
                           "plugin:paste_text", "correct_texts"}) {
    EXPECT_FALSE(call(name, json::object()).has_value()) << name;
  }
  EXPECT_TRUE(bodies.calls.empty());
  EXPECT_EQ(unknown_command_error("Paste_text"), "command Paste_text not found");
}

TEST_F(CommandTableTest, EveryTableNameIsTaken) {
  // The table holds 24 names. Adding or removing one changes this count and the listed set in
  // fixed_answers_test.
  EXPECT_EQ(CommandTable::names().size(), 24u);
  for (auto name : CommandTable::names()) {
    // Empty arguments may be refused, but a name in the table is never declined; any answer other
    // than kDeclined shows the name is taken.
    EXPECT_NE(table.dispatch(name, json::object(), [](CommandResult) {}), Dispatch::kDeclined)
        << name;
  }
}

// Before a tray status is registered, set_tray_status answers with an error naming `status` and
// the command, and the body does not run.
TEST(CommandTableState, SetTrayStatusIsRefusedBeforeTheTrayStateIsRegistered) {
  TableRig<RecordingBodies, fake::InlineTaskRunner> rig;
  std::optional<CommandResult> answer;
  rig.table.dispatch("set_tray_status", {{"value", "ready"}}, [&](CommandResult r) { answer = r; });
  ASSERT_TRUE(answer && !answer->has_value());
  EXPECT_NE(answer->error().find("`status`"), std::string::npos) << answer->error();
  EXPECT_NE(answer->error().find("set_tray_status"), std::string::npos) << answer->error();
  EXPECT_TRUE(rig.bodies.calls.empty());
}

// A correct_text body that blocks until the test releases the call with its own text.
class GatedCorrection final : public RecordingBodies {
 public:
  // Each call counts itself in, wakes the test, then blocks until the test puts this call's own
  // text into released, so the test chooses which call returns first.
  CommandResult correct_text(AppHandle&, const std::string& text, const std::string&) override {
    std::unique_lock lock(gate_mutex);
    ++entered;
    gate_changed.notify_all();
    // The predicate wait covers spurious wakeups and a release that came before this call started
    // waiting.
    gate_changed.wait(lock, [&] { return released.count(text) > 0; });
    return "rettet " + text;
  }
  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  std::set<std::string> released;
  int entered = 0;
};

// Two correct_text dispatches on ThreadPerTaskRunner are both taken at once, run in the body
// together, and are answered in the order they are released: the second one first.
TEST(CommandTableTasks, ConcurrentCorrectionsAreAnsweredIndependently) {
  TableRig<GatedCorrection, ThreadPerTaskRunner> rig;
  auto& bodies = rig.bodies;

  std::promise<CommandResult> first, second;
  EXPECT_EQ(rig.table.dispatch("correct_text", {{"text", "en"}, {"language", "da"}},
                               [&](CommandResult r) { first.set_value(r); }),
            Dispatch::kTaken);
  EXPECT_EQ(rig.table.dispatch("correct_text", {{"text", "to"}, {"language", "da"}},
                               [&](CommandResult r) { second.set_value(r); }),
            Dispatch::kTaken);
  {
    // Both calls are inside the body at once: nothing serialises them.
    std::unique_lock lock(bodies.gate_mutex);
    // Waits up to ten seconds for both calls to be inside the body. If tasks ran one after
    // another, entered would stay at 1 and the test would fail here instead of hanging.
    ASSERT_TRUE(bodies.gate_changed.wait_for(lock, std::chrono::seconds(10),
                                             [&] { return bodies.entered == 2; }));
    // Releasing "to" first shows that answers do not follow dispatch order.
    bodies.released.insert("to");
    bodies.gate_changed.notify_all();
  }
  auto second_answer = second.get_future().get();
  ASSERT_TRUE(second_answer.has_value());
  EXPECT_EQ(*second_answer, "rettet to");

  auto first_future = first.get_future();
  // A zero-timeout poll: the first promise must still be unset while its body is still gated.
  EXPECT_EQ(first_future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
      << "the first call answered before it was released";
  {
    // The release is changed under the gate mutex so the waiting body cannot miss the
    // notification.
    std::lock_guard lock(bodies.gate_mutex);
    bodies.released.insert("en");
    bodies.gate_changed.notify_all();
  }
  auto first_answer = first_future.get();
  ASSERT_TRUE(first_answer.has_value());
  EXPECT_EQ(*first_answer, "rettet en");
}

// The commands that wait (the keystrokes' settle pause, the network) leave the calling thread,
// which is the GTK main loop; the quick ones answer at once.
TEST(CommandTableTasks, CommandsThatWaitRunAsTasksAndTheRestAnswerAtOnce) {
  struct Case {
    const char* name;
    json args;
    bool runs_as_task;
  };
  const Case cases[] = {
      {"copy_selected_text", json::object(), true},
      {"paste_text", json::object(), true},
      {"correct_text", {{"text", "t"}, {"language", "da"}}, true},
      {"write_diagnostic_log", {{"message", "m"}}, false},
      {"selection_is_word_list", json::object(), false},
      {"desktop_access", json::object(), false},
      // The desktop's consent dialog waits for the user.
      {"request_input_access", json::object(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // HeldTaskRunner keeps queued tasks in held without running them, so the test can see whether
    // dispatch answered at once or queued a task.
    TableRig<RecordingBodies, fake::HeldTaskRunner> rig;
    int answers = 0;
    ASSERT_EQ(rig.table.dispatch(c.name, c.args, [&](const CommandResult&) { ++answers; }),
              Dispatch::kTaken);
    // A task command queues exactly one task and has not answered yet; a quick command answers at
    // once and queues nothing.
    EXPECT_EQ(rig.runner.held.size(), c.runs_as_task ? 1u : 0u);
    EXPECT_EQ(answers, c.runs_as_task ? 0 : 1);
    // Running the held tasks must leave every case with exactly one answer and one body call.
    for (auto& task : rig.runner.held) task();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(rig.bodies.calls.size(), 1u);
  }
}

}  // namespace
}  // namespace tavro::commands
