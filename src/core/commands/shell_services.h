#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commands/command_result.h"
#include "core/commands/command_table.h"
#include "core/config/app_config.h"
#include "core/ports/autostart.h"
#include "core/ports/clipboard.h"
#include "core/ports/event_emitter.h"
#include "core/ports/global_shortcut.h"
#include "core/ports/opener.h"
#include "core/ports/process_control.h"
#include "core/ports/task_runner.h"
#include "core/ports/update_service.h"

namespace tavro::commands {

// Shell service calls arrive as "shell:<service>.<operation>".
inline constexpr std::string_view kShellCommandPrefix = "shell:";
// How long a clipboard owner gets to hand over its text: one that has stopped answering must not
// hold the run, or the shortcut, for long.
inline constexpr std::chrono::milliseconds kClipboardReadLimit{1500};
// The event that carries global-shortcut transitions to the page.
inline constexpr char kShortcutEvent[] = "tavro://global-shortcut";

// The platform services that the page may reach through the shell.
struct ShellServiceSet {
  platform::Clipboard& clipboard;
  platform::GlobalShortcut& shortcuts;
  platform::Autostart& autostart;
  update::UpdateService& updater;
  platform::ProcessControl& process;
  platform::Opener& opener;
  platform::EventEmitter& events;
};

// Routes the page's shell service calls: the permission table is checked before any service
// runs, then the operation runs on its service.
class ShellServices {
 public:
  ShellServices(const config::AppConfig& config, ShellServiceSet services, TaskRunner& tasks);

  // Takes every name that starts with "shell:" and answers it exactly once through <reply>:
  // at once, from a worker thread for the updater's network calls, or once the clipboard's owner
  // has handed its text over. Declines other names.
  Dispatch dispatch(std::string_view name, const nlohmann::json& args, const Reply& reply);

  // Every operation that this host serves, as service and operation.
  static std::vector<config::Permission> served();
  // Every operation as the page sends it ("shell:<service>.<operation>"), with the argument keys
  // that its body reads.
  static std::vector<DeclaredCommand> declared();

 private:
  const config::AppConfig& config_;
  ShellServiceSet services_;
  TaskRunner& tasks_;
};

}  // namespace tavro::commands
