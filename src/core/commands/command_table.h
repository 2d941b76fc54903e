#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commands/command_bodies.h"
#include "core/commands/command_entry.h"
#include "core/commands/command_result.h"
#include "core/host/app_handle.h"
#include "core/host/state_registry.h"
#include "core/ports/task_runner.h"

namespace tavro::commands {

enum class Dispatch { kTaken, kDeclined };

// Routes the page's host commands to the command bodies: exact name lookup, strict argument
// decoding, and an answer for every invocation it takes. The page bridge asks it first; the
// shell operations have a table of their own, of the same entries.
class CommandTable {
 public:
  CommandTable(CommandBodies& bodies, AppHandle& app, StateRegistry& state, TaskRunner& tasks);

  // Takes an invocation whose name is in the table and answers it exactly once through <reply>:
  // before returning for a command that runs now, from a worker thread for one that runs as a
  // task (the correction, the copy, the paste, the shortcut set-up and the desktop's consent).
  // Any other name is declined and <reply> is not called.
  Dispatch dispatch(std::string_view name, const nlohmann::json& args, const Reply& reply);

  // The exact names of the table, in table order.
  static std::span<const std::string_view> names();
  // Every name of the table with the argument keys that its body reads, in table order.
  static std::vector<DeclaredCommand> declared();

 private:
  CommandBodies& bodies_;
  AppHandle& app_;
  StateRegistry& state_;
  TaskRunner& tasks_;
};

// The shell's answer to an invocation that no handler took.
std::string unknown_command_error(std::string_view name);

}  // namespace tavro::commands
