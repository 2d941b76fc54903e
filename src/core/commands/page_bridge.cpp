#include "core/commands/page_bridge.h"

#include <atomic>
#include <exception>
#include <memory>

#include "core/diagnostics/timing_trace.h"

namespace tavro::commands {
namespace {

using nlohmann::json;

// One invocation's answer: delivered once, on the main loop; answered with an error if every
// copy of the reply is dropped before it was used.
class PendingReply {
 public:
  PendingReply(PageBridge::Send send, platform::MainLoop& loop, std::thread::id main_thread,
               std::string command)
      : send_(std::move(send)),
        loop_(loop),
        main_thread_(main_thread),
        command_(std::move(command)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (answered_.exchange(true)) return;
    try {
      deliver(tl::unexpected("the host dropped the command " + command_ + " without an answer"));
    } catch (...) {
      // Out of memory while answering: the page's promise then settles as undefined.
    }
  }

  void answer(const CommandResult& result) {
    if (answered_.exchange(true)) return;
    deliver(result);
  }

 private:
  void deliver(const CommandResult& result) {
    json message = reply_message(result);
    if (std::this_thread::get_id() == main_thread_) {
      diagnostics::trace("answer", command_);
      send_(message);
    } else {
      diagnostics::trace("answer-posted", command_);
      loop_.post([send = send_, message = std::move(message), command = command_] {
        diagnostics::trace("answer", command);
        send(message);
      });
    }
  }

  PageBridge::Send send_;
  platform::MainLoop& loop_;
  std::thread::id main_thread_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

// The command's name, and for a log command the lines it logs (" | " between two).
[[maybe_unused]] std::string traced_command(const std::string& name, const json& args) {
  std::string traced = name;
  const char* separator = " ";
  for (const char* key : {"message", "messages"}) {
    const auto logged = args.find(key);
    if (logged == args.end()) continue;
    for (const json& line : logged->is_array() ? *logged : json::array({*logged})) {
      if (!line.is_string()) continue;
      traced.append(separator).append(line.get<std::string>());
      separator = " | ";
    }
  }
  return traced;
}

}  // namespace

json reply_message(const CommandResult& result) {
  if (result) return {{"ok", true}, {"value", *result}};
  return {{"ok", false}, {"error", result.error()}};
}

PageBridge::PageBridge(CommandTable& commands, ShellServices& services, platform::MainLoop& loop)
    : commands_(commands),
      services_(services),
      loop_(loop),
      main_thread_(std::this_thread::get_id()) {}

void PageBridge::handle(const json& message, Send send) {
  const bool well_formed = message.is_object() && message.contains("cmd") &&
                           message["cmd"].is_string() &&
                           (!message.contains("args") || message["args"].is_object());
  const std::string name = well_formed ? message["cmd"].get<std::string>() : std::string();
  auto pending = std::make_shared<PendingReply>(std::move(send), loop_, main_thread_, name);
  if (!well_formed) {
    pending->answer(tl::unexpected(std::string(
        "malformed invocation: expected {id, cmd, args} with a text cmd and an object args")));
    return;
  }
  const json args = message.contains("args") ? message["args"] : json::object();
  if constexpr (diagnostics::kTimingTrace) {
    diagnostics::trace("command", traced_command(name, args));
  }
  const Reply reply = [pending](const CommandResult& result) { pending->answer(result); };
  try {
    if (commands_.dispatch(name, args, reply) == Dispatch::kTaken) return;
    if (services_.dispatch(name, args, reply) == Dispatch::kTaken) return;
    for (const auto& router : routers_) {
      if (router(name, args, reply) == Dispatch::kTaken) return;
    }
    pending->answer(tl::unexpected(unknown_command_error(name)));
  } catch (const std::exception& error) {
    // No exception crosses into the page: the invocation fails with its description.
    pending->answer(tl::unexpected(name + " failed: " + error.what()));
  }
}

}  // namespace tavro::commands
