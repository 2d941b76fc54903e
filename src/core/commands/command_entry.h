#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/commands/argument_decoder.h"
#include "core/commands/command_result.h"
#include "core/ports/task_runner.h"

namespace tavro::commands {

// Where a command's body runs, and what answers the page.
enum class Runs {
  kNow,           // during the dispatch, on the main loop; the body's result is the answer
  kAsTask,        // on the task runner, for a body that waits; the body's result is the answer
  kRepliesLater,  // during the dispatch; the body hands the reply on to whoever answers later
};

// One name that the page may send, in a table whose bodies share a <Context>: the name, the
// argument keys that the body reads, where it runs, and the body. The page declares the same
// names and keys (page/src/host.ts), and a test holds the two sides together.
template <typename Context>
struct CommandEntry {
  std::string_view name;
  ArgKeys keys;
  Runs runs;
  CommandResult (*body)(Context&, Args&) = nullptr;                // kNow and kAsTask
  void (*replies_later)(Context&, Args&, const Reply&) = nullptr;  // kRepliesLater
};

// A name that the page may send, with the argument keys that its body reads.
struct DeclaredCommand {
  std::string name;
  ArgKeys keys;
};

// The entry named exactly <name> in <table>, or null.
template <typename Context>
const CommandEntry<Context>* find_entry(std::span<const CommandEntry<Context>> table,
                                        std::string_view name) {
  const auto it = std::ranges::find(table, name, &CommandEntry<Context>::name);
  return it == table.end() ? nullptr : &*it;
}

// Runs <entry> for one invocation and answers it exactly once through <reply>, where its Runs
// says. <command> is the name that argument refusals give; a task keeps its own copies of
// <context>, <args> and <command>.
template <typename Context>
void run_entry(const CommandEntry<Context>& entry, Context context, const nlohmann::json& args,
               std::string command, const Reply& reply, TaskRunner& tasks) {
  if (entry.runs == Runs::kAsTask) {
    tasks.run([&entry, context, args, command = std::move(command), reply]() mutable {
      Args reader(args, command, entry.keys);
      reply(entry.body(context, reader));
    });
    return;
  }
  Args reader(args, command, entry.keys);
  if (entry.runs == Runs::kRepliesLater) return entry.replies_later(context, reader, reply);
  reply(entry.body(context, reader));
}

}  // namespace tavro::commands
