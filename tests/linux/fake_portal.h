#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "platform/portal/loop_thread.h"

namespace tavro::test_support {

// A desktop portal service on a private bus, for the portal client's tests: it owns
// org.freedesktop.portal.Desktop, answers each Request through its Response signal, and notes
// every call it receives. Served by a thread of its own.
class FakePortal {
 public:
  // How the desktop binds shortcuts, as the real backends do.
  enum class Binding {
    kAtBind,       // BindShortcuts binds its list and answers it (GNOME 48, KDE 6.1-6.3)
    kAtCreate,     // only CreateSession's options["shortcuts"] are bound; BindShortcuts ignores
                   // its list and answers the session's (KDE 5.27 and 6.0)
    kAfterDialog,  // BindShortcuts answers once the user has answered a dialog (KDE 6.4+)
    kNever,        // nothing is bound, and every answer says so
  };
  // When the clipboard's current owner is reported after Start enabled the clipboard.
  enum class StartReport {
    kNone,
    kBeforeResponse,  // before Start's Response, as mutter does
    kLate,            // a while after Start's Response, as a busy compositor may
  };

  struct Behaviour {
    bool registry = true;
    // Register's error message; empty: Register succeeds (portals from 1.19.3 can refuse).
    std::string register_refusal{};
    bool clipboard = true;
    bool global_shortcuts = true;
    // RemoteDesktop 1 (portal 1.16): no restore tokens, and RequestClipboard is refused.
    std::uint32_t remote_desktop_version = 2;
    std::uint32_t start_response = 0;  // the user's answer in the dialog: 0 granted, 1 refused
    bool start_never_answers = false;
    // Start grants at once and shows no dialog (KDE 5.27 to a program without an app id).
    bool start_without_dialog = false;
    bool refuse_keysyms = false;     // NotifyKeyboardKeysym answers with an error
    bool list_has_shortcut = false;  // the desktop remembers our shortcut from an earlier run
    Binding binding = Binding::kAtBind;
    StartReport start_report = StartReport::kBeforeResponse;
  };

  FakePortal(const std::string& bus_address, Behaviour behaviour);
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  // The methods called so far, as "Interface.Method" with the interface's last name.
  std::vector<std::string> calls();
  // Waits (bounded) until <method> has been called <count> times in all.
  bool wait_for_call(const std::string& method, std::size_t count = 1);
  // The options of the last call of <method> (an a{sv}), printed by GVariant.
  std::string last_options(const std::string& method);
  std::vector<std::pair<std::int32_t, std::uint32_t>> keysyms();
  // The answers to transfers: serial -> success.
  std::map<std::uint32_t, bool> write_done();
  // What each transfer's pipe carried: serial -> text.
  std::map<std::uint32_t, std::string> transferred();
  std::string remote_session();
  std::string shortcut_session();
  // How many consent dialogs Start has shown.
  unsigned dialogs();
  // Restore tokens that Start has handed out, the last one last.
  std::vector<std::string> issued_tokens();
  // The Request objects that the client closed.
  std::vector<std::string> closed_requests();

  // Asks the session's clipboard owner for the text, as a paste in another program does; the
  // reader closes its end at once when <reader_leaves>.
  void request_transfer(std::uint32_t serial, bool reader_leaves = false);
  // Another program took the clipboard with text offered as <types>; SelectionRead then hands
  // out <text>, or keeps the pipe open and silent when <silent>.
  void other_owner(const std::string& text, std::vector<std::string> types, bool silent = false);
  // The user presses (<pressed>) or releases Ctrl+Shift+R: the desktop sends the signal only
  // for a bound shortcut; answers whether it did.
  bool shortcut_signal(bool pressed);
  // The user answers the shortcut dialog of Binding::kAfterDialog: 0 accepts, 1 declines.
  void answer_shortcut_dialog(std::uint32_t response);
  // The user ends the remote-desktop session from the desktop (KDE's "End" in the panel).
  void end_remote_session();
  // Waits (bounded) until the owner report of the session's start has been sent.
  bool wait_for_start_report();
  // Gives up the portal's bus name, as a portal that crashes does.
  void leave();

 private:
  struct Callbacks;
  void note(const std::string& call, GVariant* options);
  void respond_later(const std::string& request_path, std::uint32_t response, GVariant* results,
                     unsigned delay_ms = 10);
  void export_request(const std::string& path);
  // Reports the clipboard's owner: the session itself, or another program offering <types>.
  void report_owner(bool session_is_owner, const std::vector<std::string>& types);
  void report_late();
  void emit(const char* interface, const char* signal, GVariant* parameters);

  Behaviour behaviour_;
  GDBusConnection* connection_ = nullptr;
  std::vector<unsigned> registrations_;
  unsigned owner_id_ = 0;
  std::string client_;  // the unique name of the last caller

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  std::map<std::string, std::string> options_;
  std::vector<std::pair<std::int32_t, std::uint32_t>> keysyms_;
  std::map<std::uint32_t, bool> write_done_;
  std::map<std::uint32_t, std::string> transferred_;
  std::map<std::uint32_t, bool> reader_leaves_;
  std::string clipboard_text_;
  bool clipboard_silent_ = false;
  std::vector<int> held_fds_;
  std::vector<std::thread> readers_;
  std::string remote_session_;
  std::string shortcut_session_;
  unsigned sessions_ = 0;
  unsigned dialogs_ = 0;
  bool session_failed_ = false;  // a refused clipboard request fails the session
  bool restoring_ = false;       // SelectDevices brought a token that the fake handed out
  bool remote_started_ = false;  // Start has granted the current session
  bool clipboard_requested_ = false;
  bool clipboard_enabled_ = false;
  bool start_report_sent_ = false;
  std::vector<std::string> clipboard_types_{"text/plain;charset=utf-8"};
  std::vector<std::string> issued_tokens_;
  std::vector<std::string> bound_;             // the shortcut ids the desktop holds
  std::vector<std::string> create_shortcuts_;  // what the last CreateSession carried
  std::string pending_bind_;  // the Request of a BindShortcuts waiting for the dialog
  std::vector<std::string> closed_requests_;
  std::map<std::string, unsigned> request_objects_;
  portal::LoopThread portal_thread_;  // last: it serves the fields above
};

}  // namespace tavro::test_support
