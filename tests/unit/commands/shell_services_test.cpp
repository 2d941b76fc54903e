/*
 * Checks ShellServices, which takes names of the form "shell:service.operation", checks each
 * against the app config's permission table, and runs the operation on a fake platform service.
 * Names without that exact prefix are declined, so another dispatcher can take them; taken names
 * are answered through the callback. Most operations answer before dispatch returns, while updater
 * operations go to the task runner and answer when it runs them. The fakes record what reached
 * them, so the tests can show that refused operations changed nothing.
 */
#include "core/commands/shell_services.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_app.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_global_shortcut.h"
#include "platform/fake/fake_task_runners.h"
#include "platform/fake/fake_update_service.h"
#include "tavro/build_settings.h"

namespace tavro::commands {
namespace {

using nlohmann::json;

class ShellServicesTest : public ::testing::Test {
 protected:
  // Dispatches and answers what arrived synchronously, or nullopt when nothing did yet.
  std::optional<CommandResult> call(std::string_view name, const json& args = json::object()) {
    // answers is cleared first, so a leftover answer from an earlier call cannot be mistaken for
    // this one. A task that answers later still appends here, which the updater test reads.
    answers.clear();
    EXPECT_EQ(services.dispatch(name, args, [this](CommandResult r) { answers.push_back(r); }),
              Dispatch::kTaken);
    // An empty list means the operation was handed to the task runner.
    if (answers.empty()) return std::nullopt;
    EXPECT_EQ(answers.size(), 1u);
    return answers.front();
  }
  static std::string error_of(const std::optional<CommandResult>& answer) {
    // No answer and a success both map to a marker text, so find() on the result just fails to
    // match instead of reading an error that is not there.
    if (!answer || answer->has_value()) return "<no error>";
    return answer->error();
  }

  fake::FakeApp app{::testing::TempDir() + "/shell_services"};
  fake::FakeClipboard clipboard;
  fake::FakeGlobalShortcut shortcuts;
  fake::FakeAutostart autostart;
  fake::FakeUpdateService updater;
  // Held tasks run only when a test calls run_all_on_threads, which lets a test see the state
  // before an asynchronous answer.
  fake::HeldTaskRunner tasks;
  ShellServices services{
      config::app_config(),
      {clipboard, shortcuts, autostart, updater, app.process, app.opener, app.events},
      tasks};
  // Filled by the callback in call, including by tasks run afterwards.
  std::vector<CommandResult> answers;
};

TEST_F(ShellServicesTest, DeclinesNamesOutsideTheShell) {
  int replies = 0;
  // Only the exact lowercase prefix is taken. A plain command, a name without the prefix, a
  // capitalised prefix and the empty name are all declined, and the callback is never called.
  for (const char* name : {"paste_text", "app.version", "Shell:app.version", ""}) {
    EXPECT_EQ(services.dispatch(name, json::object(), [&](CommandResult) { ++replies; }),
              Dispatch::kDeclined)
        << name;
  }
  EXPECT_EQ(replies, 0);
}

TEST_F(ShellServicesTest, RefusedOperationsNeverReachTheirService) {
  clipboard.text = "secret";
  // The list mixes operations the table refuses with malformed names: "shell:app" has no
  // operation, "shell:" is empty, and the last has an extra segment. Each gets the same permission
  // denied answer.
  const char* refused[] = {
      "shell:clipboard.read_image",
      "shell:clipboard.clear",
      "shell:clipboard.read_html",
      "shell:global_shortcut.unregister",
      "shell:global_shortcut.is_registered",
      "shell:window.close",
      "shell:window.set_size",
      "shell:fs.read_file",
      "shell:shell.execute",
      "shell:app",
      "shell:",
      "shell:clipboard.read_text.x",
  };
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    // Every call carries an accelerator, so a shortcut call that slipped through would leave a
    // handler behind, which is checked after the loop.
    const auto answer = call(name, {{"accelerator", "CommandOrControl+Shift+R"}});
    EXPECT_NE(error_of(answer).find("permission denied"), std::string::npos) << error_of(answer);
  }
  EXPECT_TRUE(shortcuts.handlers.empty());
  // The clipboard text survives clear and the other refused operations only if none reached the
  // fake.
  EXPECT_EQ(clipboard.text, "secret");
}

TEST_F(ShellServicesTest, PermittedButUnprovidedOperationsFailClearly) {
  // menu.new passes the permission table but no service implements it, which gives a distinct
  // "does not provide" error rather than a permission error.
  const auto answer = call("shell:menu.new");
  EXPECT_NE(error_of(answer).find("does not provide"), std::string::npos) << error_of(answer);
}

// A served operation missing from the permission table could never be reached by the page.
TEST(ShellServicesTable, EveryServedOperationIsPermitted) {
  const auto served = ShellServices::served();
  // An empty list would let the loop pass without checking anything, hence this assertion first.
  ASSERT_FALSE(served.empty());
  for (const auto& op : served) {
    EXPECT_TRUE(config::check_permission(config::app_config(), op.service, op.operation))
        << op.service << "." << op.operation;
  }
}

TEST_F(ShellServicesTest, SynchronousOperationsAnswerTheirServiceResult) {
  clipboard.text = "før";
  autostart.enabled = true;
  struct Case {
    const char* name;
    json args;
    CommandResult expected;
  };
  // The cases run in order against shared fakes, so later reads see earlier writes: the clipboard
  // reads the start text, then the written one, and autostart goes from enabled to disabled and
  // back. A wrong argument type is reported with the argument and command names. open_url opens
  // only http, https, mailto and tel addresses, and an exit code given as a string is rejected
  // before any exit.
  const Case cases[] = {
      {"shell:app.version", json::object(), json(build::kVersion)},
      {"shell:clipboard.read_text", json::object(), json("før")},
      {"shell:clipboard.write_text", {{"text", "efter"}}, nullptr},
      {"shell:clipboard.read_text", json::object(), json("efter")},
      {"shell:clipboard.write_text",
       {{"text", 5}},
       tl::unexpected(std::string(
           "invalid args `text` for command `shell:clipboard.write_text`: invalid type: number, "
           "expected a string"))},
      {"shell:autostart.is_enabled", json::object(), true},
      {"shell:autostart.disable", json::object(), nullptr},
      {"shell:autostart.is_enabled", json::object(), false},
      {"shell:autostart.enable", json::object(), nullptr},
      {"shell:event.listen", {{"event", "navigate"}}, nullptr},
      {"shell:event.unlisten", {{"event", "navigate"}}, nullptr},
      {"shell:opener.open_url", {{"url", "https://tavro.example"}}, nullptr},
      {"shell:opener.open_url",
       {{"url", "file:///etc/passwd"}},
       tl::unexpected(std::string("refusing to open file:///etc/passwd: only http, https, mailto "
                                  "and tel addresses are opened"))},
      {"shell:process.restart", json::object(), nullptr},
      {"shell:process.exit",
       {{"code", "0"}},
       tl::unexpected(std::string("invalid args `code` for command `shell:process.exit`: "
                                  "expected an integer from 0 to 255"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    const auto answer = call(c.name, c.args);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->has_value(), c.expected.has_value()) << error_of(answer);
    if (c.expected) {
      EXPECT_EQ(**answer, *c.expected);
    } else {
      EXPECT_EQ(answer->error(), c.expected.error());
    }
  }
  // enable was the last autostart case, the refused file address left no entry, and restart ran
  // once.
  EXPECT_TRUE(autostart.enabled);
  EXPECT_EQ(app.opener.opened, (std::vector<std::string>{"https://tavro.example"}));
  EXPECT_EQ(app.process.restarts, 1);
}

TEST_F(ShellServicesTest, ServiceFailuresArriveAsTheirText) {
  // Each failure text set on a fake comes back unchanged as the error; a read with no text on the
  // clipboard has its own text.
  clipboard.write_error = "clipboard busy";
  autostart.error = "no autostart folder";
  app.process.restart_error = "exec failed";
  EXPECT_EQ(error_of(call("shell:clipboard.write_text", {{"text", "x"}})), "clipboard busy");
  EXPECT_EQ(error_of(call("shell:clipboard.read_text")), "the clipboard holds no text");
  EXPECT_EQ(error_of(call("shell:autostart.enable")), "no autostart folder");
  EXPECT_EQ(error_of(call("shell:process.restart")), "exec failed");

  // An owner that has stopped answering is given a bounded time, then the read fails.
  clipboard.text = "før";
  // The fake records the limit each read was given; with a frozen owner the read fails, and the
  // last recorded limit must be kClipboardReadLimit.
  clipboard.owner_frozen = true;
  EXPECT_EQ(error_of(call("shell:clipboard.read_text")), "the clipboard's owner did not answer");
  EXPECT_EQ(clipboard.read_limits.back(), kClipboardReadLimit);
}

TEST_F(ShellServicesTest, ExitEndsTheProcessWithTheCode) {
  // The fake process throws ExitRequested instead of ending the test binary, so reaching the next
  // line means exit returned.
  try {
    call("shell:process.exit", {{"code", 3}});
    ADD_FAILURE() << "exit returned";
  } catch (const fake::ExitRequested& exit) {
    EXPECT_EQ(exit.code, 3);
  }
}

TEST_F(ShellServicesTest, ShortcutTransitionsBecomePageEvents) {
  ASSERT_EQ(*call("shell:global_shortcut.register", {{"accelerator", "CommandOrControl+Shift+R"}}),
            CommandResult(nullptr));
  // Registering installs a handler in the fake; press returns whether a handler took the
  // transition.
  ASSERT_TRUE(shortcuts.press("CommandOrControl+Shift+R", platform::ShortcutState::kPressed));
  ASSERT_TRUE(shortcuts.press("CommandOrControl+Shift+R", platform::ShortcutState::kReleased));
  const auto events = app.events.events();
  ASSERT_EQ(events.size(), 2u);
  // Each transition becomes one event on the page's event channel, with the state spelled
  // "Pressed" or "Released".
  EXPECT_EQ(events[0].name, "tavro://global-shortcut");
  EXPECT_EQ(events[0].payload,
            (json{{"shortcut", "CommandOrControl+Shift+R"}, {"state", "Pressed"}}));
  EXPECT_EQ(events[1].payload["state"], "Released");

  ASSERT_EQ(*call("shell:global_shortcut.unregister_all"), CommandResult(nullptr));
  // unregister_all drops the handler, so the next press finds no taker.
  EXPECT_FALSE(shortcuts.press("CommandOrControl+Shift+R", platform::ShortcutState::kPressed));
}

TEST_F(ShellServicesTest, ShortcutHeldByAnotherClientFailsRegistration) {
  // A shortcut taken by another program fails registration, and the fake's text comes back
  // unchanged.
  shortcuts.taken_by_other = "the shortcut CommandOrControl+Shift+R is held by another program";
  EXPECT_EQ(error_of(call("shell:global_shortcut.register",
                          {{"accelerator", "CommandOrControl+Shift+R"}})),
            "the shortcut CommandOrControl+Shift+R is held by another program");
}

TEST_F(ShellServicesTest, EmitReachesThePageListeners) {
  // A payload is passed through as given, and an emit without one sends null.
  ASSERT_TRUE(call("shell:event.emit", {{"event", "navigate"}, {"payload", "settings"}}));
  ASSERT_TRUE(call("shell:event.emit", {{"event", "tavro-cancel-correction"}}));
  const auto events = app.events.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload, "settings");
  EXPECT_EQ(events[1].payload, nullptr);
}

TEST_F(ShellServicesTest, UpdaterRunsOffTheCallingThreadAndAnswersOnce) {
  updater.check_result = update::UpdateInfo{"0.2.0", "Rettelser", "2026-12-01"};
  // The check is only queued: there is no answer yet and the fake has not been called.
  EXPECT_FALSE(call("shell:updater.check").has_value()) << "answered before the task ran";
  EXPECT_EQ(updater.checks, 0);
  tasks.run_all_on_threads();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(*answers[0],
            (json{{"version", "0.2.0"}, {"notes", "Rettelser"}, {"date", "2026-12-01"}}));

  // Each call clears answers, so index 0 below is this call's answer; a check that finds no update
  // answers null.
  updater.check_result = std::nullopt;
  call("shell:updater.check");
  tasks.run_all_on_threads();
  EXPECT_EQ(*answers.at(0), nullptr);

  // An install error arrives as its text, and the fake counts that the install ran once.
  updater.install_result = tl::unexpected(std::string("signature does not verify"));
  call("shell:updater.download_and_install");
  tasks.run_all_on_threads();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error(), "signature does not verify");
  EXPECT_EQ(updater.installs, 1);
}

TEST_F(ShellServicesTest, TheInstalledVersionIsAnsweredOnce) {
  updater.installed_version = "0.2.0";
  // The installed version is taken: the first call returns it, and the second finds nothing and
  // answers null.
  EXPECT_EQ(*call("shell:updater.take_installed_version"), "0.2.0");
  EXPECT_EQ(*call("shell:updater.take_installed_version"), nullptr);
}

}  // namespace
}  // namespace tavro::commands
