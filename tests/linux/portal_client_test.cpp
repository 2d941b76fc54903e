// The portal client against a fake portal service on a private D-Bus: the order of its calls,
// the remembered grant, the keys, the clipboard's transfers, the shortcut's press and release,
// and each way a portal can fail it.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/selection/send_ctrl_key.h"
#include "fake_portal.h"
#include "platform/portal/portal_bus.h"
#include "platform/portal/portal_clipboard.h"
#include "platform/portal/portal_global_shortcut.h"
#include "platform/portal/portal_key_injector.h"
#include "platform/portal/remote_desktop_session.h"
#include "platform/portal/restore_token_store.h"
#include "platform/wayland/wayland_desktop.h"

namespace tavro::portal {
namespace {

// Ctrl with <key>, as the copy and paste commands send it: the keyboard readied, then the chord.
tl::expected<void, std::string> send_ctrl_key(platform::KeyInjector& injector, std::uint16_t key) {
  const auto lead = selection::prepare_ctrl_key(
      injector, [](auto) {}, [] { return false; });
  return selection::send_chord(injector, lead, key);
}

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using FakePortal = tavro::test_support::FakePortal;
using namespace std::chrono_literals;

constexpr char kAppId[] = "dk.tavro.helper";

class PortalClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(dbus_);
    address_ = g_test_dbus_get_bus_address(dbus_);
    state_ =
        std::filesystem::temp_directory_path() / ("tavro-portal-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(state_);
  }
  void TearDown() override {
    g_test_dbus_down(dbus_);
    g_object_unref(dbus_);
    std::filesystem::remove_all(state_);
  }

  std::unique_ptr<PortalBus> connect() {
    auto bus = PortalBus::connect(address_, [this](std::string_view line) {
      const std::lock_guard lock(log_mutex_);
      log_.emplace_back(line);
    });
    EXPECT_TRUE(bus.has_value());
    EXPECT_TRUE((*bus)->register_app_id(kAppId).has_value());
    return std::move(*bus);
  }
  RestoreTokenStore tokens() const { return RestoreTokenStore(state_ / "tavro" / "grant"); }
  std::string log_text() {
    const std::lock_guard lock(log_mutex_);
    std::string all;
    for (const auto& line : log_) all += line + "\n";
    return all;
  }

  GTestDBus* dbus_ = nullptr;
  std::string address_;
  std::filesystem::path state_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

std::vector<std::string> without_property_reads(std::vector<std::string> calls) {
  std::erase(calls, "Properties.Get");
  return calls;
}

// Runs posted callbacks at once: the tests have no main loop.
class RunNow final : public platform::MainLoop {
 public:
  void post(std::function<void()> work) override { work(); }
};
RunNow run_now;

TEST_F(PortalClientTest, RegistersFirstAndRequestsTheClipboardBeforeStart) {
  FakePortal fake(address_, {});
  auto bus = connect();
  RemoteDesktopSession session(*bus, tokens(), /*with_clipboard=*/true);
  ASSERT_TRUE(session.start().has_value());

  const auto calls = fake.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "Registry.Register");
  EXPECT_THAT(
      without_property_reads(calls),
      ElementsAre("Registry.Register", "RemoteDesktop.CreateSession", "RemoteDesktop.SelectDevices",
                  "Clipboard.RequestClipboard", "RemoteDesktop.Start"));
  const std::string devices = fake.last_options("RemoteDesktop.SelectDevices");
  EXPECT_THAT(devices, HasSubstr("'persist_mode': <uint32 2>"));
  EXPECT_THAT(devices, HasSubstr("'types': <uint32 1>"));
  EXPECT_THAT(devices, Not(HasSubstr("restore_token")));
  EXPECT_EQ(session.consent(), Consent::kGranted);
  EXPECT_TRUE(session.clipboard_enabled());
}

TEST_F(PortalClientTest, OlderPortalsWithoutTheRegistryStillWork) {
  FakePortal fake(address_, {.registry = false});
  auto bus = connect();
  RemoteDesktopSession session(*bus, tokens(), /*with_clipboard=*/false);
  ASSERT_TRUE(session.start().has_value());
  EXPECT_THAT(without_property_reads(fake.calls()),
              ElementsAre("RemoteDesktop.CreateSession", "RemoteDesktop.SelectDevices",
                          "RemoteDesktop.Start"));
}

TEST_F(PortalClientTest, TheRestoreTokenMakesTheRoundTripAndStaysPrivate) {
  FakePortal fake(address_, {});
  {
    auto bus = connect();
    RemoteDesktopSession first(*bus, tokens(), true);
    ASSERT_TRUE(first.start().has_value());
  }
  const auto first_token = tokens().load();
  ASSERT_TRUE(first_token.has_value());
  struct stat info {};
  ASSERT_EQ(stat(tokens().path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  // The next run sends the stored token, and keeps the new one that Start hands out.
  auto bus = connect();
  RemoteDesktopSession second(*bus, tokens(), true);
  ASSERT_TRUE(second.start().has_value());
  EXPECT_THAT(fake.last_options("RemoteDesktop.SelectDevices"),
              HasSubstr("'restore_token': <'" + *first_token + "'>"));
  const auto second_token = tokens().load();
  ASSERT_TRUE(second_token.has_value());
  EXPECT_NE(*second_token, *first_token);
  const std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("remote-desktop session started"));
  EXPECT_THAT(log, Not(HasSubstr(*first_token)));
  EXPECT_THAT(log, Not(HasSubstr(*second_token)));
}

// What the real portals do with a remembered grant: one they handed out restores without a
// dialog; one they do not know is ignored and the dialog comes once; one they cannot read fails
// SelectDevices. A No in the dialog is an answer: no second dialog follows at once.
TEST_F(PortalClientTest, ARememberedGrantBringsOneDialogAtMost) {
  enum class Token { kNone, kStale, kMalformed };
  struct Case {
    const char* name;
    Token token;
    std::uint32_t answer;
    bool started;
    unsigned dialogs;
  };
  const Case cases[] = {
      {"no grant: the dialog", Token::kNone, 0, true, 1},
      {"a stale token: the dialog once, then a new token", Token::kStale, 0, true, 1},
      {"a malformed token: dropped, the dialog once", Token::kMalformed, 0, true, 1},
      {"a stale token and Cancel: no second dialog", Token::kStale, 1, false, 1},
      {"a malformed token and Cancel: no second dialog", Token::kMalformed, 1, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(state_);
    const std::string old_token = c.token == Token::kStale ? "0b0a3c1e-6e0f-4a55-9c3d-6b1f0d2e7a41"
                                  : c.token == Token::kMalformed ? "grant-from-last-week"
                                                                 : "";
    if (!old_token.empty()) {
      ASSERT_TRUE(tokens().save(old_token).has_value());
    }
    FakePortal fake(address_, {.start_response = c.answer});
    auto bus = connect();
    RemoteDesktopSession session(*bus, tokens(), true);
    EXPECT_EQ(session.start().has_value(), c.started);
    EXPECT_EQ(fake.dialogs(), c.dialogs);
    EXPECT_EQ(std::ranges::count(fake.calls(), "RemoteDesktop.Start"), 1);
    EXPECT_EQ(session.consent(), c.started ? Consent::kGranted : Consent::kRefused);
    if (c.started) {
      ASSERT_FALSE(fake.issued_tokens().empty());
      EXPECT_EQ(tokens().load(), fake.issued_tokens().back());
    }
    if (!old_token.empty()) {
      EXPECT_THAT(log_text(), Not(HasSubstr(old_token)));
    }
  }
}

// The portals that real desktops run, where they differ from the documents: each row starts a
// session and checks what the user sees (dialogs) and what Tavro gets.
TEST_F(PortalClientTest, SessionsStartAsOnTheRealDesktops) {
  struct Case {
    const char* name;
    FakePortal::Behaviour behaviour;
    unsigned dialogs;
    bool clipboard;
    const char* log;
  };
  const Case cases[] = {
      {"portal 1.16 with KDE 5.27: RemoteDesktop 1, no registry, granted without a dialog",
       {.registry = false, .remote_desktop_version = 1, .start_without_dialog = true},
       0,
       false,
       "no host registry"},
      {"the registry refuses the app id",
       {.register_refusal = "Connection already associated with an application ID"},
       1,
       true,
       "the host registry refused the app id dk.tavro.helper (Register failed: Connection "
       "already associated with an application ID)"},
      {"a desktop that grants with a dialog", {}, 1, true, "registered the app id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePortal fake(address_, c.behaviour);
    auto bus = connect();
    RemoteDesktopSession session(*bus, tokens(), /*with_clipboard=*/true);
    ASSERT_TRUE(session.start().has_value()) << log_text();
    EXPECT_EQ(fake.dialogs(), c.dialogs);
    EXPECT_EQ(session.clipboard_enabled(), c.clipboard);
    EXPECT_EQ(std::ranges::count(fake.calls(), "Clipboard.RequestClipboard refused"), 0);
    EXPECT_THAT(log_text(), HasSubstr(c.log));
    // The keys work either way.
    PortalKeyInjector injector(session, nullptr);
    EXPECT_TRUE(send_ctrl_key(injector, platform::kVirtualKeyC));
  }
}

TEST_F(PortalClientTest, TheDesktopEndingTheSessionIsNoticedAndAPressStartsANewOne) {
  FakePortal fake(address_, {.start_without_dialog = true});
  auto bus = connect();
  RemoteDesktopSession session(*bus, tokens(), true);
  PortalClipboard clipboard(session, run_now);
  ASSERT_TRUE(session.start().has_value());
  fake.end_remote_session();  // "End" in KDE's panel item
  for (int i = 0; i < 250 && session.running(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(session.running());
  EXPECT_THAT(log_text(), HasSubstr("the desktop closed the session"));
  EXPECT_THAT(clipboard.write_text("x").error(), HasSubstr("has no clipboard access"));
  EXPECT_TRUE(session.ensure_running());
  EXPECT_EQ(std::ranges::count(fake.calls(), "RemoteDesktop.Start"), 2);
}

TEST_F(PortalClientTest, ADialogLeftUnansweredIsClosed) {
  FakePortal fake(address_, {.start_never_answers = true});
  auto bus = connect();
  RemoteDesktopSession session(*bus, tokens(), true, {.request = 2s, .consent = 200ms});
  ASSERT_FALSE(session.start().has_value());
  ASSERT_TRUE(fake.wait_for_call("Request.Close"));
  const auto closed = fake.closed_requests();
  ASSERT_EQ(closed.size(), 1U);
  EXPECT_THAT(closed[0], HasSubstr("/org/freedesktop/portal/desktop/request/"));
}

// Each way a start can fail ends in a status and a log line, and never in a hang.
TEST_F(PortalClientTest, AFailedStartEndsInAClearStatus) {
  struct Case {
    const char* name;
    FakePortal::Behaviour behaviour;
    bool portal_leaves;
    PortalFailure failure;
    Consent consent;
  };
  const Case cases[] = {
      {"refused", {.start_response = 1}, false, PortalFailure::kRefused, Consent::kRefused},
      {"ended", {.start_response = 2}, false, PortalFailure::kEnded, Consent::kRefused},
      {"never answers",
       {.start_never_answers = true},
       false,
       PortalFailure::kNoAnswer,
       Consent::kNeeded},
      {"portal leaves",
       {.start_never_answers = true},
       true,
       PortalFailure::kGone,
       Consent::kNeeded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePortal fake(address_, c.behaviour);
    auto bus = connect();
    RemoteDesktopSession session(*bus, tokens(), true,
                                 {.request = 2s, .consent = c.portal_leaves ? 30s : 300ms});
    std::thread leaver;
    if (c.portal_leaves) {
      leaver = std::thread([&] {
        fake.wait_for_call("RemoteDesktop.Start");
        fake.leave();
      });
    }
    const auto started = session.start();
    if (leaver.joinable()) leaver.join();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().failure, c.failure) << started.error().text;
    EXPECT_EQ(session.consent(), c.consent);
    EXPECT_FALSE(session.running());
    EXPECT_THAT(log_text(), HasSubstr("no remote-desktop session"));
    if (c.failure == PortalFailure::kRefused) {
      // A refusal is not asked again at each press: only the page asks again.
      EXPECT_FALSE(session.ensure_running());
      EXPECT_EQ(std::ranges::count(fake.calls(), "RemoteDesktop.Start"), 1);
    }
  }
}

TEST_F(PortalClientTest, CtrlCGoesInAsKeysymsThroughTheSession) {
  FakePortal fake(address_, {});
  auto bus = connect();
  RemoteDesktopSession session(*bus, tokens(), false);
  PortalKeyInjector injector(session, nullptr);
  // The first press starts the session itself.
  ASSERT_TRUE(send_ctrl_key(injector, platform::kVirtualKeyC));
  // A command trigger that a GNOME custom shortcut runs fires while the user still holds
  // Ctrl+Shift: Shift and Ctrl are let go first, so that Ctrl+C does not arrive as Ctrl+Shift+C.
  const std::vector<std::pair<std::int32_t, std::uint32_t>> sequence = {
      {0xffe1, 0}, {0xffe3, 0}, {0xffe3, 1}, {'c', 1}, {'c', 0}, {0xffe3, 0}};
  EXPECT_EQ(fake.keysyms(), sequence);
}

TEST_F(PortalClientTest, KeysThatThePortalRefusesKeepTheShortCountMessage) {
  struct Case {
    const char* name;
    FakePortal::Behaviour behaviour;
  };
  const Case cases[] = {{"keysyms refused", {.refuse_keysyms = true}},
                        {"consent refused", {.start_response = 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePortal fake(address_, c.behaviour);
    auto bus = connect();
    RemoteDesktopSession session(*bus, tokens(), false);
    PortalKeyInjector injector(session, nullptr);
    const auto sent = send_ctrl_key(injector, platform::kVirtualKeyV);
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error(), "Wayland sendte kun 0 af 4 tastetryk");
  }
}

class PortalClipboardTest : public PortalClientTest {
 protected:
  void start(FakePortal::Behaviour behaviour = {}, bool start_now = true) {
    fake_ = std::make_unique<FakePortal>(address_, behaviour);
    bus_ = connect();
    session_ = std::make_unique<RemoteDesktopSession>(*bus_, tokens(), true);
    clipboard_ = std::make_unique<PortalClipboard>(*session_, run_now);
    if (!start_now) return;
    const auto started = session_->start();
    if (behaviour.start_response == 0) {
      ASSERT_TRUE(started.has_value());
    }
  }
  void TearDownClipboard() {
    clipboard_.reset();
    session_.reset();
    bus_.reset();
    fake_.reset();
  }
  void TearDown() override {
    TearDownClipboard();
    PortalClientTest::TearDown();
  }
  // Another program takes the clipboard; returns once the client has heard of it.
  void other_owner(const std::string& text, std::vector<std::string> types, bool silent = false) {
    const auto before = clipboard_->content_mark();
    fake_->other_owner(text, std::move(types), silent);
    ASSERT_TRUE(clipboard_->wait_for_new_content(before, 5s));
  }
  tl::expected<std::string, std::string> read(std::chrono::milliseconds limit = 2s) {
    std::promise<tl::expected<std::string, std::string>> answer;
    clipboard_->read_text(limit, [&](auto text) { answer.set_value(std::move(text)); });
    return answer.get_future().get();
  }

  std::unique_ptr<FakePortal> fake_;
  std::unique_ptr<PortalBus> bus_;
  std::unique_ptr<RemoteDesktopSession> session_;
  std::unique_ptr<PortalClipboard> clipboard_;
};

TEST_F(PortalClipboardTest, EveryPasteRequestIsAnswered) {
  start();
  ASSERT_TRUE(clipboard_->write_text("Rettet tekst").has_value());
  // GTK asks twice for one paste; a reader may also give up before it reads.
  fake_->request_transfer(1);
  fake_->request_transfer(2);
  fake_->request_transfer(3, /*reader_leaves=*/true);
  ASSERT_TRUE(fake_->wait_for_call("Clipboard.SelectionWriteDone", 3));
  const auto done = fake_->write_done();
  EXPECT_EQ(done.at(1), true);
  EXPECT_EQ(done.at(2), true);
  EXPECT_EQ(done.at(3), false);
  const auto transferred = fake_->transferred();
  EXPECT_EQ(transferred.at(1), "Rettet tekst");
  EXPECT_EQ(transferred.at(2), "Rettet tekst");
  EXPECT_THAT(log_text(), HasSubstr("went away"));
}

TEST_F(PortalClipboardTest, TheTextStaysOfferedUntilAnotherOwnerTakesOver) {
  start();
  ASSERT_TRUE(clipboard_->write_text("Rettet tekst").has_value());
  EXPECT_EQ(read(), "Rettet tekst");
  other_owner("Ny tekst", {"text/plain;charset=utf-8"});
  // A paste asked of us after that is refused, never served with our old text.
  fake_->request_transfer(7);
  ASSERT_TRUE(fake_->wait_for_call("Clipboard.SelectionWriteDone"));
  EXPECT_EQ(fake_->write_done().at(7), false);
  EXPECT_EQ(read(), "Ny tekst");
}

TEST_F(PortalClipboardTest, ACopyByAnotherProgramIsSeenAndRead) {
  start();
  const auto before = clipboard_->content_mark();
  EXPECT_FALSE(clipboard_->wait_for_new_content(before, 50ms));
  fake_->other_owner("Jeg har en fejll", {"text/html", "text/plain;charset=utf-8"});
  EXPECT_TRUE(clipboard_->wait_for_new_content(before, 5s));
  EXPECT_EQ(read(), "Jeg har en fejll");
}

// The desktop reports the clipboard's owner when the session starts (mutter at once, a busy
// desktop later, an empty clipboard maybe never) and when Tavro itself sets it. Neither is the
// copy: the copy must get the selection, not the text that was on the clipboard before.
TEST_F(PortalClipboardTest, OnlyTheCopyCountsAsTheCopy) {
  using Report = FakePortal::StartReport;
  const std::pair<const char*, Report> cases[] = {
      {"reported with the start", Report::kBeforeResponse},
      {"reported late", Report::kLate},
      {"not reported", Report::kNone}};
  for (const auto& [name, report] : cases) {
    SCOPED_TRACE(name);
    start({.start_report = report}, /*start_now=*/false);
    fake_->other_owner("Gammel tekst", {"text/plain;charset=utf-8"});  // before the session
    const auto mark = clipboard_->content_mark();  // the first press starts the session
    ASSERT_TRUE(session_->running());
    if (report != Report::kNone) {
      ASSERT_TRUE(fake_->wait_for_start_report());
    }
    // Whatever the portal sent before this round trip has been handled after it.
    static_cast<void>(bus_->interface_version("org.freedesktop.portal.Clipboard"));
    bus_->run_on_bus_thread([] {});
    EXPECT_FALSE(clipboard_->wait_for_new_content(mark, 0ms)) << "the start report counted";

    ASSERT_TRUE(clipboard_->write_text("Rettet tekst").has_value());
    const auto after_paste = clipboard_->content_mark();
    static_cast<void>(bus_->interface_version("org.freedesktop.portal.Clipboard"));
    bus_->run_on_bus_thread([] {});
    EXPECT_FALSE(clipboard_->wait_for_new_content(after_paste, 0ms)) << "our own text counted";

    fake_->other_owner("Jeg har en fejll", {"text/plain;charset=utf-8"});  // the copy
    EXPECT_TRUE(clipboard_->wait_for_new_content(after_paste, 5s));
    EXPECT_EQ(read(), "Jeg har en fejll");
    TearDownClipboard();
  }
}

TEST_F(PortalClipboardTest, ReadsEndInAClearErrorInsteadOfStaleText) {
  start();
  other_owner("", {"image/png"});
  EXPECT_EQ(read(), tl::unexpected(std::string("the clipboard holds no text")));
  other_owner("never sent", {"text/plain"}, /*silent=*/true);
  const auto silent = read(200ms);
  ASSERT_FALSE(silent.has_value());
  EXPECT_THAT(silent.error(), HasSubstr("did not hand over its text in time"));
}

TEST_F(PortalClipboardTest, WithoutConsentTheClipboardSaysWhy) {
  start({.start_response = 1});
  EXPECT_THAT(clipboard_->write_text("x").error(), HasSubstr("refused"));
  EXPECT_THAT(read().error(), HasSubstr("refused"));
}

class PortalShortcutTest : public PortalClientTest {
 protected:
  struct Event {
    std::string accelerator;
    platform::ShortcutState state;
  };
  std::vector<Event> events() {
    const std::lock_guard lock(events_mutex_);
    return events_;
  }
  platform::ShortcutHandler recorder() {
    return [this](std::string_view accelerator, platform::ShortcutState state) {
      const std::lock_guard lock(events_mutex_);
      events_.push_back({std::string(accelerator), state});
    };
  }
  // Waits (bounded) until the handler has heard <count> events.
  void await_events(std::size_t count) {
    for (int i = 0; i < 250 && events().size() < count; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(events().size(), count);
  }
  // Waits (bounded) until the binding has ended, and answers how.
  static ShortcutBinding ended(PortalGlobalShortcut& shortcut) {
    auto outcome = std::make_shared<std::promise<ShortcutBinding>>();
    auto once = std::make_shared<std::once_flag>();
    shortcut.on_binding_ended([outcome, once](ShortcutBinding binding) {
      std::call_once(*once, [&] { outcome->set_value(binding); });
    });
    auto future = outcome->get_future();
    if (future.wait_for(10s) != std::future_status::ready) return ShortcutBinding::kBinding;
    return future.get();
  }
  // Registers Ctrl+Shift+R with the recorder, and waits until the portal has bound it.
  void bind(PortalGlobalShortcut& shortcut) {
    ASSERT_TRUE(shortcut.register_shortcut("CommandOrControl+Shift+R", recorder()));
    ASSERT_EQ(ended(shortcut), ShortcutBinding::kBound) << log_text();
  }
  // The user presses the keys, and the recorder hears it.
  void press(FakePortal& fake) {
    ASSERT_TRUE(fake.shortcut_signal(true));
    await_events(1);
  }
  std::mutex events_mutex_;
  std::vector<Event> events_;
};

TEST_F(PortalShortcutTest, BindsCtrlShiftRAndTurnsSignalsIntoPressAndRelease) {
  FakePortal fake(address_, {});
  auto bus = connect();
  PortalGlobalShortcut shortcut(*bus, run_now, 2s);
  ASSERT_NO_FATAL_FAILURE(bind(shortcut));
  EXPECT_THAT(without_property_reads(fake.calls()),
              ElementsAre("Registry.Register", "GlobalShortcuts.CreateSession",
                          "GlobalShortcuts.ListShortcuts", "GlobalShortcuts.BindShortcuts"));
  EXPECT_THAT(fake.last_options("GlobalShortcuts.BindShortcuts"),
              HasSubstr("'preferred_trigger': <'CTRL+SHIFT+r'>"));

  EXPECT_THAT(fake.last_options("GlobalShortcuts.CreateSession"),
              HasSubstr("'shortcuts': <[('correct-selection', {'description': <'Ret stavningen i "
                        "den markerede tekst'>, 'preferred_trigger': <'CTRL+SHIFT+r'>})]>"));

  ASSERT_TRUE(fake.shortcut_signal(true));
  ASSERT_TRUE(fake.shortcut_signal(false));
  await_events(2);
  const auto seen = events();
  EXPECT_EQ(seen[0].accelerator, "CommandOrControl+Shift+R");
  EXPECT_EQ(seen[0].state, platform::ShortcutState::kPressed);
  EXPECT_EQ(seen[1].state, platform::ShortcutState::kReleased);
}

TEST_F(PortalShortcutTest, AShortcutTheDesktopRemembersIsNotBoundAgain) {
  FakePortal fake(address_, {.list_has_shortcut = true});
  auto bus = connect();
  PortalGlobalShortcut shortcut(*bus, run_now, 2s);
  ASSERT_TRUE(shortcut.register_shortcut("CommandOrControl+Shift+R", recorder()));
  EXPECT_EQ(ended(shortcut), ShortcutBinding::kBound);
  EXPECT_THAT(log_text(), HasSubstr("the desktop holds the shortcut"));
  EXPECT_EQ(std::ranges::count(fake.calls(), "GlobalShortcuts.BindShortcuts"), 0);
  // A desktop that files the shortcut under the session's name finds it again only by a name
  // that no earlier request changes.
  EXPECT_THAT(fake.last_options("GlobalShortcuts.CreateSession"),
              HasSubstr("'session_handle_token': <'Tavro'>"));
}

// The shortcut is bound only when an answer of the desktop lists it; each real desktop's way,
// and the keys reach Tavro exactly when it is bound.
TEST_F(PortalShortcutTest, TheShortcutCountsAsBoundOnlyWhenTheDesktopListsIt) {
  using Binding = FakePortal::Binding;
  struct Case {
    const char* name;
    Binding binding;
    std::optional<std::uint32_t> dialog_answer;
    ShortcutBinding outcome;
    long bind_calls;
  };
  const Case cases[] = {
      {"GNOME 48, KDE 6.1-6.3: bound by BindShortcuts",
       Binding::kAtBind,
       {},
       ShortcutBinding::kBound,
       1},
      // BindShortcuts would open System Settings there, and bind nothing.
      {"KDE 5.27 and 6.0: bound by CreateSession alone",
       Binding::kAtCreate,
       {},
       ShortcutBinding::kBound,
       0},
      {"KDE 6.4+: bound once the user says yes", Binding::kAfterDialog, 0, ShortcutBinding::kBound,
       1},
      {"KDE 6.4+: the user says no", Binding::kAfterDialog, 1, ShortcutBinding::kUnbound, 1},
      {"a desktop that binds nothing", Binding::kNever, {}, ShortcutBinding::kUnbound, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::lock_guard lock(log_mutex_);
      log_.clear();
    }
    {
      const std::lock_guard lock(events_mutex_);
      events_.clear();
    }
    FakePortal fake(address_, {.binding = c.binding});
    auto bus = connect();
    PortalGlobalShortcut shortcut(*bus, run_now, 2s);
    ASSERT_TRUE(shortcut.register_shortcut("CommandOrControl+Shift+R", recorder()));
    if (c.dialog_answer) {
      ASSERT_TRUE(fake.wait_for_call("GlobalShortcuts.BindShortcuts"));
      EXPECT_EQ(shortcut.binding(), ShortcutBinding::kBinding);
      fake.answer_shortcut_dialog(*c.dialog_answer);
    }
    EXPECT_EQ(ended(shortcut), c.outcome) << log_text();
    EXPECT_EQ(shortcut.binding(), c.outcome);
    EXPECT_EQ(std::ranges::count(fake.calls(), "GlobalShortcuts.BindShortcuts"), c.bind_calls);
    const bool bound = c.outcome == ShortcutBinding::kBound;
    EXPECT_EQ(fake.shortcut_signal(true), bound);
    if (bound) {
      ASSERT_NO_FATAL_FAILURE(await_events(1));
    } else {
      EXPECT_THAT(log_text(), HasSubstr("Ctrl+Shift+R is not bound"));
      EXPECT_THAT(log_text(), Not(HasSubstr("is bound through")));
    }
  }
}

TEST_F(PortalShortcutTest, CtrlCWaitsForTheShortcutsRelease) {
  FakePortal fake(address_, {});
  auto bus = connect();
  PortalGlobalShortcut shortcut(*bus, run_now, 2s);
  RemoteDesktopSession session(*bus, tokens(), false);
  ASSERT_TRUE(session.start().has_value());
  PortalKeyInjector injector(session, [&] { shortcut.await_release(30s); });
  ASSERT_NO_FATAL_FAILURE(bind(shortcut));

  ASSERT_NO_FATAL_FAILURE(press(fake));
  auto copy = std::async(std::launch::async,
                         [&] { return send_ctrl_key(injector, platform::kVirtualKeyC); });
  EXPECT_EQ(copy.wait_for(300ms), std::future_status::timeout);
  EXPECT_TRUE(fake.keysyms().empty()) << "a key went in while the shortcut was held";
  fake.shortcut_signal(false);
  ASSERT_TRUE(copy.get().has_value());
  EXPECT_FALSE(fake.keysyms().empty());
}

TEST_F(PortalShortcutTest, TheReleaseWaitIsBounded) {
  FakePortal fake(address_, {});
  auto bus = connect();
  PortalGlobalShortcut shortcut(*bus, run_now, 2s);
  ASSERT_NO_FATAL_FAILURE(bind(shortcut));
  ASSERT_NO_FATAL_FAILURE(press(fake));
  shortcut.await_release(100ms);  // the release never comes
  EXPECT_THAT(log_text(), HasSubstr("still held"));
}

TEST(PortalTrigger, NamesTheKeysInThePortalsNotation) {
  const std::pair<const char*, const char*> cases[] = {
      {"CommandOrControl+Shift+R", "CTRL+SHIFT+r"},
      {"Ctrl+Alt+K", "CTRL+ALT+k"},
      {"Super+F5", "LOGO+F5"},
  };
  for (const auto& [accelerator, trigger] : cases) {
    EXPECT_EQ(portal_trigger(accelerator), trigger) << accelerator;
  }
}

// GNOME before 45 lets no program read the clipboard without focus, whatever its portal offers.
TEST(GnomeLacksClipboardPortal, HoldsForGnome44AndOlderOnly) {
  struct Case {
    const char* desktop;
    const char* version;
    bool lacks;
  };
  const Case cases[] = {{"gnome", "43", true},  {"gnome", "44", true}, {"gnome", "45", false},
                        {"gnome", "48", false}, {"gnome", "", false},  {"kde", "5", false},
                        {"gnome", "4x", false}, {"sway", "43", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(wayland_backend::gnome_lacks_clipboard_portal(c.desktop, c.version), c.lacks)
        << c.desktop << " " << c.version;
  }
}

TEST(KeysymFor, TypesLettersAndModifiersOnly) {
  EXPECT_EQ(keysym_for(0x11), 0xffe3U);
  EXPECT_EQ(keysym_for(0x10), 0xffe1U);
  EXPECT_EQ(keysym_for('V'), std::uint32_t{'v'});
  EXPECT_EQ(keysym_for(0x70), std::nullopt);  // F1 has no place in the job
}

}  // namespace
}  // namespace tavro::portal
