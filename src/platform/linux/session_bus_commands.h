#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/shortcut/triggerable_shortcut.h"

namespace tavro::linux_backend {

// Serves the running program's commands on the session bus under the application id, so that
// `tavro --correct-selection`, run by a desktop's key binding, reaches it, and a second start of
// Tavro opens this one's window instead. Main thread only.
class SessionBusCommands {
 public:
  // Why the program started no correction, and the sentence that says it.
  struct Refusal {
    shortcut::TriggerRefusal reason;
    std::string text;
  };
  using Command = std::function<tl::expected<void, Refusal>()>;
  using Show = std::function<tl::expected<void, std::string>()>;
  using Log = std::function<void(std::string_view line)>;

  // Asks for the bus name <app_id>; once the main loop runs, a call of CorrectSelection runs
  // <correct_selection> and answers its refusal, if any, as an error of its own name, and a call
  // of ShowSettings runs <show_settings>. <log> hears when the name is taken and each refusal.
  SessionBusCommands(std::string app_id, Command correct_selection, Show show_settings, Log log);
  ~SessionBusCommands();
  SessionBusCommands(const SessionBusCommands&) = delete;
  SessionBusCommands& operator=(const SessionBusCommands&) = delete;

 private:
  tl::expected<void, Refusal> correct_selection() { return correct_selection_(); }
  tl::expected<void, std::string> show_settings() { return show_settings_(); }
  void log(std::string_view line) const { log_(line); }

  std::string app_id_;
  std::string object_path_;
  Command correct_selection_;
  Show show_settings_;
  Log log_;
  unsigned owner_id_ = 0;
  unsigned registration_id_ = 0;
  friend struct SessionBusCallbacks;
};

// Why `tavro --correct-selection` did not start a run: a message fit for the user and the exit
// status that tells the cases apart.
struct CommandFailure {
  std::string message;
  int exit_status = 1;
  friend bool operator==(const CommandFailure&, const CommandFailure&) = default;
};

// The exit statuses of `tavro --correct-selection` besides 0 (a run started) and 2 (a bad option).
inline constexpr int kExitNotRunning = 1;  // no Tavro runs, or it did not answer
inline constexpr int kExitBusy = 3;        // a correction is under way: nothing more was started
inline constexpr int kExitStarting = 4;    // Tavro is still starting
inline constexpr int kExitGivenUp = 5;     // Tavro has stopped working and must be started again
inline constexpr int kExitUnusable = 6;    // the desktop lets Tavro do nothing

// Asks the Tavro that runs in this session to correct the selection, as its shortcut would;
// answers a message fit for the user and its exit status when none runs or it refuses.
tl::expected<void, CommandFailure> request_correct_selection(std::string_view app_id);

// How asking a running Tavro to show its window ended.
enum class ShowRunning {
  kShown,     // a Tavro runs in this session and has shown its settings
  kNoneRuns,  // no Tavro runs in this session (or there is no session bus)
  kNoAnswer,  // one runs but did not answer
};

// Asks the Tavro that runs in this session to show its settings window; <why> gets the reason
// when it is not kShown and not kNoneRuns.
ShowRunning request_show_settings(std::string_view app_id, std::string* why = nullptr);

}  // namespace tavro::linux_backend
