#include "core/commands/page_bridge.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "core/diagnostics/timing_trace.h"

namespace tavro::commands {

using nlohmann::json;

// Where the answers leave for the page: on the main loop at once, from any other thread through a
// post to it. A command may finish long after the page gave up on it, or after the bridge and its
// main loop are gone (a correction that outlasts the window): from then on its answer is dropped
// here, never sent through a loop that no longer exists.
class ReplyOutlet {
 public:
  ReplyOutlet(platform::MainLoop& loop, std::thread::id main_thread)
      : loop_(&loop), main_thread_(main_thread) {}

  // Delivers <message> through <send> on the main loop, unless the bridge is gone first.
  void deliver(const std::shared_ptr<ReplyOutlet>& self, const PageBridge::Send& send, json message,
               const std::string& command) {
    if (std::this_thread::get_id() == main_thread_) {
      // Only the main loop closes the outlet, so it cannot close between this check and the send.
      if (!open()) return diagnostics::trace("answer-dropped", command);
      diagnostics::trace("answer", command);
      return send(message);
    }
    // Posted under the lock: the bridge's end waits for a post under way, and no post starts after.
    std::lock_guard lock(mutex_);
    if (loop_ == nullptr) return diagnostics::trace("answer-dropped", command);
    diagnostics::trace("answer-posted", command);
    loop_->post([self, send, message = std::move(message), command] {
      if (!self->open()) return diagnostics::trace("answer-dropped", command);
      diagnostics::trace("answer", command);
      send(message);
    });
  }

  // Drops every answer from now on; called as the bridge ends.
  void close() {
    std::lock_guard lock(mutex_);
    loop_ = nullptr;
  }

 private:
  bool open() {
    std::lock_guard lock(mutex_);
    return loop_ != nullptr;
  }

  std::mutex mutex_;
  platform::MainLoop* loop_;  // null once the bridge is gone
  const std::thread::id main_thread_;
};

namespace {

// One invocation's answer: delivered once, on the main loop; answered with an error if every
// copy of the reply is dropped before it was used.
class PendingReply {
 public:
  PendingReply(PageBridge::Send send, std::shared_ptr<ReplyOutlet> outlet, std::string command)
      : send_(std::move(send)), outlet_(std::move(outlet)), command_(std::move(command)) {}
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
    outlet_->deliver(outlet_, send_, reply_message(result), command_);
  }

  PageBridge::Send send_;
  std::shared_ptr<ReplyOutlet> outlet_;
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
      outlet_(std::make_shared<ReplyOutlet>(loop, std::this_thread::get_id())) {}

PageBridge::~PageBridge() {
  outlet_->close();
}

void PageBridge::handle(const json& message, Send send) {
  const bool well_formed = message.is_object() && message.contains("cmd") &&
                           message["cmd"].is_string() &&
                           (!message.contains("args") || message["args"].is_object());
  const std::string name = well_formed ? message["cmd"].get<std::string>() : std::string();
  auto pending = std::make_shared<PendingReply>(std::move(send), outlet_, name);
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
