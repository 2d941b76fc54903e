/*
 * Drives PageBridge with JSON invocations shaped like {id, cmd, args} and checks the replies it
 * hands to the page's callback. A fixture wires one command table and one set of shell services
 * from fakes to a fake main loop. The bridge routes plain names to the table and "shell:" names to
 * the services. An answer produced on a worker reaches the callback only when the main loop runs
 * its pending tasks. The tests cover the shape of each kind of reply, delivery on the main loop,
 * an error answer for a reply the command dropped, and answers that arrive after the bridge and
 * loop are destroyed.
 */
#include "core/commands/page_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>

#include "core/commands/host_command_bodies.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_global_shortcut.h"
#include "platform/fake/fake_key_injector.h"
#include "platform/fake/fake_main_loop.h"
#include "platform/fake/fake_task_runners.h"
#include "platform/fake/fake_update_service.h"
#include "tavro/build_settings.h"

namespace tavro::commands {
namespace {

using nlohmann::json;

// Runs each task on its own thread and waits for it, so replies come from a worker thread.
class JoinedThreadRunner final : public TaskRunner {
 public:
  // The task has finished when run returns, but it ran on another thread, so the bridge sees a
  // worker's reply, which it posts to the main loop as the test below checks.
  void run(std::function<void()> task) override { std::thread(std::move(task)).join(); }
};

class PageBridgeTest : public ::testing::Test {
 protected:
  // Collects every reply for one message. handle may answer at once or post the answer, so the
  // pending loop tasks are run before the copy is returned. The vector sits behind a shared
  // pointer so the callback owns it rather than a stack reference.
  std::vector<json> send(const json& message) {
    auto replies = std::make_shared<std::vector<json>>();
    bridge.handle(message, [replies](const json& reply) { replies->push_back(reply); });
    loop.run_pending();
    return *replies;
  }

  // Members are built in declaration order, so each fake, the table and the services exist before
  // the bridge at the end that refers to them, and the bridge is destroyed first.
  fake::FakeApp app{::testing::TempDir() + "/page_bridge"};
  fake::FakeKeyInjector injector;
  // The bodies get the fake injector, a duration callback that returns at once, and a backend
  // address; no case here corrects text.
  HostCommandBodies bodies{{injector, [](std::chrono::milliseconds) {}, "http://127.0.0.1:9"}};
  StateRegistry state;
  JoinedThreadRunner runner;
  // The table and the shell services below share the joined runner, so host commands and worker
  // shell operations both answer from another thread.
  CommandTable table{bodies, app.handle, state, runner};
  fake::FakeClipboard clipboard;
  fake::FakeGlobalShortcut shortcuts;
  fake::FakeAutostart autostart;
  fake::FakeUpdateService updater;
  ShellServices services{
      config::app_config(),
      {clipboard, shortcuts, autostart, updater, app.process, app.opener, app.events},
      runner};
  fake::FakeMainLoop loop;
  PageBridge bridge{table, services, loop};
};

TEST_F(PageBridgeTest, EveryInvocationGetsExactlyOneReplyOfTheRightShape) {
  struct Case {
    const char* what;
    json message;
    json reply;
  };
  // Each case compares the whole reply, so a reply holds only "ok" with "value" or "error" and
  // never echoes the id. Missing args are accepted (ids 2, 6, 7). Args that are present must be an
  // object, cmd must be a string, and the message itself must be an object; all three failures
  // share one malformed-invocation text. Names are matched with case, so "Paste_Text" is not
  // found.
  const Case cases[] = {
      {"host command with a value",
       {{"id", 1}, {"cmd", "selection_is_bullet"}, {"args", json::object()}},
       {{"ok", true}, {"value", false}}},
      {"host command without args",
       {{"id", 2}, {"cmd", "hide_main_window"}},
       {{"ok", true}, {"value", nullptr}}},
      {"host command error",
       {{"id", 3}, {"cmd", "read_clipboard_rtf"}, {"args", json::object()}},
       {{"ok", false}, {"error", "RTF clipboard er ikke implementeret på denne platform endnu."}}},
      {"argument error",
       {{"id", 4}, {"cmd", "replace_word_selection"}, {"args", {{"text", 1}}}},
       {{"ok", false},
        {"error",
         "invalid args `text` for command `replace_word_selection`: invalid type: "
         "number, expected a string"}}},
      {"shell service",
       {{"id", 5}, {"cmd", "shell:app.version"}, {"args", json::object()}},
       {{"ok", true}, {"value", build::kVersion}}},
      {"refused shell service",
       {{"id", 6}, {"cmd", "shell:clipboard.clear"}},
       {{"ok", false}, {"error", "permission denied: the page may not call clipboard.clear"}}},
      {"unknown name",
       {{"id", 7}, {"cmd", "Paste_Text"}},
       {{"ok", false}, {"error", "command Paste_Text not found"}}},
      {"no cmd",
       {{"id", 8}},
       {{"ok", false},
        {"error",
         "malformed invocation: expected {id, cmd, args} with a text cmd and an object args"}}},
      {"args not an object",
       {{"id", 9}, {"cmd", "paste_text"}, {"args", json::array()}},
       {{"ok", false},
        {"error",
         "malformed invocation: expected {id, cmd, args} with a text cmd and an object args"}}},
      {"not an object",
       json("paste_text"),
       {{"ok", false},
        {"error",
         "malformed invocation: expected {id, cmd, args} with a text cmd and an object args"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto replies = send(c.message);
    // ASSERT ends the test on a missing or extra reply, so replies[0] is never read from an empty
    // vector.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], c.reply);
  }
}

TEST_F(PageBridgeTest, WorkerRepliesAreDeliveredOnTheMainLoop) {
  auto replies = std::make_shared<std::vector<std::thread::id>>();
  // A check that finds nothing answers with a null value; this test looks only at which thread
  // delivers it.
  updater.check_result = std::nullopt;
  bridge.handle({{"id", 1}, {"cmd", "shell:updater.check"}},
                [replies](const json&) { replies->push_back(std::this_thread::get_id()); });
  // The joined runner finished the worker before handle returned, so an empty list here shows the
  // reply was posted instead of called.
  EXPECT_TRUE(replies->empty()) << "a worker's reply must wait for the main loop";
  // run_pending reports how many posted tasks it ran; exactly one is the single reply.
  EXPECT_EQ(loop.run_pending(), 1u);
  ASSERT_EQ(replies->size(), 1u);
  // The recorded id is the test thread's, the one that ran the loop, not the worker's.
  EXPECT_EQ(replies->front(), std::this_thread::get_id());
}

TEST_F(PageBridgeTest, ADroppedReplyIsStillAnsweredWithAnError) {
  fake::HeldTaskRunner dropping;  // keeps each task's reply alive until the test drops it
  ShellServices held_services{
      config::app_config(),
      {clipboard, shortcuts, autostart, updater, app.process, app.opener, app.events},
      dropping};
  // A second bridge over the same table, but with services whose runner holds its tasks, so the
  // updater check never runs.
  PageBridge held_bridge{table, held_services, loop};
  std::vector<json> replies;
  held_bridge.handle({{"id", 1}, {"cmd", "shell:updater.check"}},
                     [&](const json& reply) { replies.push_back(reply); });
  EXPECT_TRUE(replies.empty());
  // Clearing the held tasks destroys each task with its reply callback unused. The bridge still
  // produces an error reply naming the command, and that reply too arrives through the main loop.
  dropping.held.clear();
  loop.run_pending();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["ok"], false);
  EXPECT_NE(replies[0]["error"].get<std::string>().find("shell:updater.check"), std::string::npos);
}

// A command may answer long after the page gave up on it (its 10 s limit), or after the window and
// with it the bridge and the main loop are gone. Such an answer goes nowhere: it must never reach
// the freed bridge or loop, whether it comes from a worker, was already posted, or is a reply that
// the command dropped.
TEST(PageBridgeLateAnswers, AnAnswerAfterTheBridgeIsGoneIsDropped) {
  // Each case builds its own fakes, table, services, loop and bridge inside the loop body, so one
  // case's teardown cannot reach the next.
  enum class Late { kWorkerAnswers, kPostedAnswerRuns, kReplyDropped };
  const std::pair<const char*, Late> cases[] = {
      {"a worker answers", Late::kWorkerAnswers},
      {"an answer posted before the end runs after it", Late::kPostedAnswerRuns},
      {"the command drops its reply", Late::kReplyDropped},
  };
  for (const auto& [what, late] : cases) {
    SCOPED_TRACE(what);
    fake::FakeApp app{::testing::TempDir() + "/page_bridge_late"};
    fake::FakeKeyInjector injector;
    HostCommandBodies bodies{{injector, [](std::chrono::milliseconds) {}, "http://127.0.0.1:9"}};
    StateRegistry state;
    fake::HeldTaskRunner tasks;
    CommandTable table{bodies, app.handle, state, tasks};
    fake::FakeClipboard clipboard;
    fake::FakeGlobalShortcut shortcuts;
    fake::FakeAutostart autostart;
    fake::FakeUpdateService updater;
    ShellServices services{
        config::app_config(),
        {clipboard, shortcuts, autostart, updater, app.process, app.opener, app.events},
        tasks};
    // On the heap, so that a use after the end shows as one under the address sanitizer.
    auto loop = std::make_unique<fake::FakeMainLoop>();
    auto bridge = std::make_unique<PageBridge>(table, services, *loop);
    auto sent = std::make_shared<std::vector<json>>();
    bridge->handle({{"id", 1}, {"cmd", "shell:updater.check"}},
                   [sent](const json& reply) { sent->push_back(reply); });
    // The updater check must sit unrun in the held runner; each case then decides when, relative
    // to the teardown, it runs or is dropped.
    ASSERT_EQ(tasks.held.size(), 1u);

    // Runs the check on worker threads before the teardown and waits until its answer is posted to
    // the loop but not yet run.
    if (late == Late::kPostedAnswerRuns) {
      tasks.run_all_on_threads();
      ASSERT_TRUE(loop->wait_for_pending(1, std::chrono::seconds(10)));
    }
    // The bridge goes first, then the loop. In the posted case the queued answer still runs
    // between the two, and by then there is no bridge to deliver to.
    bridge.reset();
    if (late == Late::kPostedAnswerRuns) loop->run_pending();
    loop.reset();
    // After both are gone, the worker case runs the check, and the dropped case destroys the held
    // task from a thread of its own, as a worker would.
    if (late == Late::kWorkerAnswers) tasks.run_all_on_threads();
    if (late == Late::kReplyDropped) std::thread([&tasks] { tasks.held.clear(); }).join();

    // sent outlives everything because the callback holds it, so any late delivery would show up
    // here.
    EXPECT_TRUE(sent->empty()) << sent->front().dump();
  }
}

TEST_F(PageBridgeTest, WindowCommandsReachTheWindow) {
  // A message without id or args still reaches the window command; the fake window records both
  // visibility and focus.
  EXPECT_EQ(send({{"cmd", "show_main_window"}})[0], (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_TRUE(app.windows.window->visible);
  EXPECT_TRUE(app.windows.window->focused);
  // With the window removed, the same command answers with an error reply.
  app.windows.window.reset();
  EXPECT_EQ(send({{"cmd", "show_main_window"}})[0],
            (json{{"ok", false}, {"error", "Kunne ikke finde Tavro-hovedvinduet"}}));
}

}  // namespace
}  // namespace tavro::commands
