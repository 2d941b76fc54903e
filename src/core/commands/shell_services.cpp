/*
 * Serves the page's shell operations, named by kShellCommandPrefix followed by
 * "<service>.<operation>". dispatch strips the prefix, splits the rest at its first dot, checks
 * the configuration's permission, and only then looks the call up in kOperations. It runs the
 * entry found through run_entry with a fresh Shell of the configuration and services and the task
 * runner. Every prefixed name is taken and answered: with a permission refusal, with a "not
 * provided" error, or with the operation's result. served and declared derive their lists from the
 * same table.
 */
#include "core/commands/shell_services.h"

#include <string>

#include "core/commands/argument_decoder.h"
#include "core/commands/command_entry.h"

namespace tavro::commands {
namespace {

using nlohmann::json;

std::string command_name(std::string_view service, std::string_view operation) {
  // Rebuilds the full name for error texts and run_entry's label; for example, "opener" and
  // "open_url" give the prefix followed by "opener.open_url".
  return std::string(kShellCommandPrefix) + std::string(service) + "." + std::string(operation);
}

// Only addresses for a browser, a mail program or a phone leave the page; a file or a custom
// scheme handed to the desktop could open or run something local.
bool is_openable_url(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
  }
  return false;
}

tl::expected<int, std::string> decode_exit_code(const json& args, std::string_view command) {
  // Non-object args, or args without "code", are refused before anything is read.
  if (!args.is_object() || !args.contains("code")) {
    return tl::unexpected("invalid args `code` for command `" + std::string(command) +
                          "`: missing required key code");
  }
  const json& code = args["code"];
  // The type is checked before the range, so 1.5, "3", -1 and 256 are all refused, while 0 and 255
  // pass.
  if (!code.is_number_integer() || code.get<long long>() < 0 || code.get<long long>() > 255) {
    return tl::unexpected("invalid args `code` for command `" + std::string(command) +
                          "`: expected an integer from 0 to 255");
  }
  return code.get<int>();
}

json update_info_json(const std::optional<update::UpdateInfo>& info) {
  // No update gives null; an update gives its version, notes and date.
  if (!info) return nullptr;
  return {{"version", info->version}, {"notes", info->notes}, {"date", info->date}};
}

// What the operations' bodies share: the configuration and the services.
struct Shell {
  // The configuration is held by reference; the services are held as a ShellServiceSet member
  // built from the ones passed in.
  const config::AppConfig& config;
  ShellServiceSet services;
};

using Operation = CommandEntry<Shell>;

CommandResult listen(Shell&, Args& a) {
  // Every event reaches the page's dispatcher, which keeps the listeners itself.
  a.text("event");
  // The event is read only so that a missing or non-text event refuses the call; its value is not
  // used.
  if (a.refused()) return a.refusal();
  return nullptr;
}

CommandResult emit(Shell& s, Args& a) {
  const auto event = a.text("event");
  if (a.refused()) return a.refusal();
  // A missing payload is emitted as null.
  s.services.events.emit(event, a.json().value("payload", json(nullptr)));
  return nullptr;
}

CommandResult register_shortcut(Shell& s, Args& a) {
  const auto accelerator = a.text("accelerator");
  if (a.refused()) return a.refusal();
  // The callback emits kShortcutEvent with "Pressed" for kPressed and "Released" for every other
  // state.
  platform::EventEmitter& events = s.services.events;
  return to_answer(s.services.shortcuts.register_shortcut(
      accelerator, [&events](std::string_view shortcut, platform::ShortcutState state) {
        events.emit(
            kShortcutEvent,
            {{"shortcut", shortcut},
             {"state", state == platform::ShortcutState::kPressed ? "Pressed" : "Released"}});
      }));
}

CommandResult open_url(Shell& s, Args& a) {
  const auto url = a.text("url");
  if (a.refused()) return a.refusal();
  // The scheme is checked after decoding, so a missing url gets the decoder's refusal, not this
  // one.
  if (!is_openable_url(url)) {
    return tl::unexpected("refusing to open " + url +
                          ": only http, https, mailto and tel addresses are opened");
  }
  return to_answer(s.services.opener.open_url(url));
}

CommandResult exit_process(Shell& s, Args& a) {
  // The code is decoded from the raw args, because the 0-to-255 range check lives in
  // decode_exit_code.
  auto code = decode_exit_code(a.json(), a.command());
  if (code) s.services.process.exit(*code);
  return tl::unexpected(code.error());
}

// Every operation that this host serves, as "<service>.<operation>"; each must also be in the
// permission table.
constexpr Operation kOperations[] = {
    {"app.version",
     {},
     Runs::kNow,
     [](Shell& s, Args&) -> CommandResult { return json(s.config.identity.version); }},
    {"app.identifier",
     {},
     Runs::kNow,
     [](Shell& s, Args&) -> CommandResult { return json(s.config.identity.identifier); }},
    {"event.listen", {"event"}, Runs::kNow, listen},
    {"event.unlisten", {"event"}, Runs::kNow, listen},
    {"event.emit", {"event", "payload?"}, Runs::kNow, emit},
    {"event.emit_to", {"event", "payload?"}, Runs::kNow, emit},
    // The clipboard's owner answers later, through the clipboard's own callback.
    {"clipboard.read_text",
     {},
     Runs::kRepliesLater,
     nullptr,
     [](Shell& s, Args&, const Reply& reply) {
       // The reply is copied into the callback, which answers with the text or the clipboard's
       // error whenever the owner responds.
       s.services.clipboard.read_text(kClipboardReadLimit,
                                      [reply](tl::expected<std::string, std::string> text) {
                                        reply(to_answer(std::move(text)));
                                      });
     }},
    {"clipboard.write_text",
     {"text"},
     Runs::kNow,
     [](Shell& s, Args& a) -> CommandResult {
       const auto text = a.text("text");
       if (a.refused()) return a.refusal();
       return to_answer(s.services.clipboard.write_text(text));
     }},
    {"global_shortcut.register", {"accelerator"}, Runs::kNow, register_shortcut},
    {"global_shortcut.unregister_all",
     {},
     Runs::kNow,
     [](Shell& s, Args&) { return to_answer(s.services.shortcuts.unregister_all()); }},
    {"autostart.is_enabled",
     {},
     Runs::kNow,
     [](Shell& s, Args&) { return to_answer(s.services.autostart.is_enabled()); }},
    {"autostart.enable",
     {},
     Runs::kNow,
     [](Shell& s, Args&) { return to_answer(s.services.autostart.enable()); }},
    {"autostart.disable",
     {},
     Runs::kNow,
     [](Shell& s, Args&) { return to_answer(s.services.autostart.disable()); }},
    // The updater's calls block on the network.
    {"updater.check",
     {},
     Runs::kAsTask,
     [](Shell& s, Args&) { return to_answer(s.services.updater.check().map(update_info_json)); }},
    {"updater.download_and_install",
     {},
     Runs::kAsTask,
     [](Shell& s, Args&) { return to_answer(s.services.updater.download_and_install()); }},
    {"updater.take_installed_version",
     {},
     Runs::kNow,
     [](Shell& s, Args&) -> CommandResult {
       // null when there is no installed version to take.
       auto version = s.services.updater.take_installed_version();
       return version ? json(*version) : json(nullptr);
     }},
    {"process.restart",
     {},
     Runs::kNow,
     [](Shell& s, Args&) { return to_answer(s.services.process.restart()); }},
    {"process.exit", {"code"}, Runs::kNow, exit_process},
    {"opener.open_url", {"url"}, Runs::kNow, open_url},
};

// <name> ("<service>.<operation>") as its service and operation.
config::Permission permission_of(std::string_view name) {
  const auto dot = name.find('.');
  // Each table name has a dot, so the split always yields both halves.
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

ShellServices::ShellServices(const config::AppConfig& config, ShellServiceSet services,
                             TaskRunner& tasks)
    : config_(config), services_(services), tasks_(tasks) {}

Dispatch ShellServices::dispatch(std::string_view name, const json& args, const Reply& reply) {
  // Only unprefixed names are declined, leaving them to the bridge's later routers.
  if (!name.starts_with(kShellCommandPrefix)) return Dispatch::kDeclined;
  const std::string_view call = name.substr(kShellCommandPrefix.size());
  const auto dot = call.find('.');
  const std::string_view service = call.substr(0, dot);
  // A call with no dot gets an empty operation, which the permission check judges first.
  const std::string_view operation = dot == std::string_view::npos ? "" : call.substr(dot + 1);
  // Permission comes before the table lookup, so an operation listed in the table but not
  // permitted still gets the permission error.
  if (auto allowed = config::check_permission(config_, service, operation); !allowed) {
    reply(tl::unexpected(allowed.error()));
    return Dispatch::kTaken;
  }
  std::string command = command_name(service, operation);
  // The table is searched by the call without its prefix.
  const Operation* op = find_entry<Shell>(kOperations, call);
  if (op == nullptr) {
    reply(tl::unexpected(command + " is permitted but this host does not provide it"));
  } else {
    // A new Shell is built for each call, pairing the configuration with the services.
    run_entry(*op, Shell{config_, services_}, args, std::move(command), reply, tasks_);
  }
  return Dispatch::kTaken;
}

std::vector<config::Permission> ShellServices::served() {
  std::vector<config::Permission> served;
  // Each table name is split into the service and operation that the permission table must list.
  for (const auto& op : kOperations) served.push_back(permission_of(op.name));
  return served;
}

std::vector<DeclaredCommand> ShellServices::declared() {
  std::vector<DeclaredCommand> declared;
  for (const auto& op : kOperations) {
    // Each name gets its prefix back, with the keys as the table writes them, "payload?" included.
    declared.push_back({std::string(kShellCommandPrefix) + std::string(op.name), op.keys});
  }
  return declared;
}

}  // namespace tavro::commands
