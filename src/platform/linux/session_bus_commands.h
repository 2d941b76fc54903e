#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::linux_backend {

// Serves the running program's commands on the session bus under the application id, so that
// `tavro --correct-selection`, run by a desktop's key binding, reaches it. Main thread only.
class SessionBusCommands {
 public:
  using Command = std::function<tl::expected<void, std::string>()>;
  using Log = std::function<void(std::string_view line)>;

  // Asks for the bus name <app_id>; once the main loop runs, a call of CorrectSelection runs
  // <correct_selection> and answers its error, if any. <log> hears when the name is taken.
  SessionBusCommands(std::string app_id, Command correct_selection, Log log);
  ~SessionBusCommands();
  SessionBusCommands(const SessionBusCommands&) = delete;
  SessionBusCommands& operator=(const SessionBusCommands&) = delete;

 private:
  tl::expected<void, std::string> correct_selection() { return correct_selection_(); }
  void log(std::string_view line) const { log_(line); }

  std::string app_id_;
  std::string object_path_;
  Command correct_selection_;
  Log log_;
  unsigned owner_id_ = 0;
  unsigned registration_id_ = 0;
  friend struct SessionBusCallbacks;
};

// Asks the Tavro that runs in this session to correct the selection, as its shortcut would;
// answers a message fit for the user when none runs or it refuses.
tl::expected<void, std::string> request_correct_selection(std::string_view app_id);

}  // namespace tavro::linux_backend
