#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commands/command_table.h"
#include "core/commands/shell_services.h"
#include "core/ports/main_loop.h"

namespace tavro::commands {

class ReplyOutlet;

// The reply that the page receives: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
nlohmann::json reply_message(const CommandResult& result);

// The host end of the page's bridge: takes each posted {id, cmd, args}, routes it to the host
// commands or the shell services, and answers it exactly once on the main loop.
class PageBridge {
 public:
  // Delivers one reply to the page; always called on the main loop.
  using Send = std::function<void(const nlohmann::json& reply)>;
  // Takes or declines one invocation, as CommandTable::dispatch does.
  using Router = std::function<Dispatch(std::string_view name, const nlohmann::json& args,
                                        const Reply& reply)>;

  // Must be built on the main loop's thread: replies from any other thread are posted there.
  PageBridge(CommandTable& commands, ShellServices& services, platform::MainLoop& loop);
  // Answers that arrive from now on are dropped, however late their commands finish: neither the
  // bridge nor its main loop is there to carry them.
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Handles one posted message. A reply that a handler drops unanswered is answered with an
  // error, so that the page's promise always settles.
  void handle(const nlohmann::json& message, Send send);

  // Consults <router> for names that neither the commands nor the shell services take.
  void add_router(Router router) { routers_.push_back(std::move(router)); }

 private:
  std::vector<Router> routers_;
  CommandTable& commands_;
  ShellServices& services_;
  // Shared with every invocation still unanswered, which may outlive the bridge.
  std::shared_ptr<ReplyOutlet> outlet_;
};

}  // namespace tavro::commands
