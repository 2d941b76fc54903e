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
  struct Behaviour {
    bool registry = true;
    bool clipboard = true;
    bool global_shortcuts = true;
    std::uint32_t start_response = 0;  // the Response of Start: 0 granted, 1 refused, 2 ended
    bool start_never_answers = false;
    bool refuse_restore_token = false;  // Start ends (2) when SelectDevices had a token
    bool refuse_keysyms = false;        // NotifyKeyboardKeysym answers with an error
    bool list_has_shortcut = false;     // ListShortcuts reports our shortcut as bound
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

  // Asks the session's clipboard owner for the text, as a paste in another program does; the
  // reader closes its end at once when <reader_leaves>.
  void request_transfer(std::uint32_t serial, bool reader_leaves = false);
  // Another program took the clipboard with text offered as <types>; SelectionRead then hands
  // out <text>, or keeps the pipe open and silent when <silent>.
  void other_owner(const std::string& text, std::vector<std::string> types, bool silent = false);
  void shortcut_signal(bool pressed);
  // Gives up the portal's bus name, as a portal that crashes does.
  void leave();

 private:
  struct Callbacks;
  void note(const std::string& call, GVariant* options);
  void respond_later(const std::string& request_path, std::uint32_t response, GVariant* results);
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
  bool token_sent_ = false;
  unsigned sessions_ = 0;
  portal::LoopThread portal_thread_;  // last: it serves the fields above
};

}  // namespace tavro::test_support
