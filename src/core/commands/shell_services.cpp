#include "core/commands/shell_services.h"

#include <string>

#include "core/commands/argument_decoder.h"

namespace tavro::commands {
namespace {

using nlohmann::json;

std::string command_name(std::string_view service, std::string_view operation) {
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
  if (!args.is_object() || !args.contains("code")) {
    return tl::unexpected("invalid args `code` for command `" + std::string(command) +
                          "`: missing required key code");
  }
  const json& code = args["code"];
  if (!code.is_number_integer() || code.get<long long>() < 0 || code.get<long long>() > 255) {
    return tl::unexpected("invalid args `code` for command `" + std::string(command) +
                          "`: expected an integer from 0 to 255");
  }
  return code.get<int>();
}

json update_info_json(const std::optional<update::UpdateInfo>& info) {
  if (!info) return nullptr;
  return {{"version", info->version}, {"notes", info->notes}, {"date", info->date}};
}

// One call of a served operation: its arguments, the services, and where its one answer goes.
struct Call {
  const config::AppConfig& config;
  ShellServiceSet& services;
  const json& args;
  const std::string& command;  // "shell:<service>.<operation>", for argument errors
  const Reply& reply;
};

enum class Runs {
  kNow,     // during the dispatch, on the caller's thread
  kAsTask,  // on the task runner: the updater's calls block on the network
};

// An operation that this host serves. Its body answers through the call's reply exactly once.
struct Operation {
  std::string_view service;
  std::string_view operation;
  Runs runs;
  void (*body)(const Call& call);
};

void listen(const Call& c) {
  // Every event reaches the page's dispatcher, which keeps the listeners itself.
  Args a(c.args, c.command);
  a.text("event");
  c.reply(a.refused() ? CommandResult(a.refusal()) : CommandResult(nullptr));
}

void emit(const Call& c) {
  Args a(c.args, c.command);
  const auto event = a.text("event");
  if (a.refused()) return c.reply(a.refusal());
  c.services.events.emit(event, c.args.value("payload", json(nullptr)));
  c.reply(nullptr);
}

void register_shortcut(const Call& c) {
  Args a(c.args, c.command);
  const auto accelerator = a.text("accelerator");
  if (a.refused()) return c.reply(a.refusal());
  platform::EventEmitter& events = c.services.events;
  c.reply(to_answer(c.services.shortcuts.register_shortcut(
      accelerator, [&events](std::string_view shortcut, platform::ShortcutState state) {
        events.emit(
            kShortcutEvent,
            {{"shortcut", shortcut},
             {"state", state == platform::ShortcutState::kPressed ? "Pressed" : "Released"}});
      })));
}

void open_url(const Call& c) {
  Args a(c.args, c.command);
  const auto url = a.text("url");
  if (a.refused()) return c.reply(a.refusal());
  if (!is_openable_url(url)) {
    return c.reply(tl::unexpected("refusing to open " + url +
                                  ": only http, https, mailto and tel addresses are opened"));
  }
  c.reply(to_answer(c.services.opener.open_url(url)));
}

void exit_process(const Call& c) {
  auto code = decode_exit_code(c.args, c.command);
  if (!code) return c.reply(tl::unexpected(code.error()));
  c.services.process.exit(*code);
}

// Every operation that this host serves; each must also be in the permission table.
constexpr Operation kOperations[] = {
    {"app", "version", Runs::kNow, [](const Call& c) { c.reply(json(c.config.identity.version)); }},
    {"app", "identifier", Runs::kNow,
     [](const Call& c) { c.reply(json(c.config.identity.identifier)); }},
    {"event", "listen", Runs::kNow, listen},
    {"event", "unlisten", Runs::kNow, listen},
    {"event", "emit", Runs::kNow, emit},
    {"event", "emit_to", Runs::kNow, emit},
    // The clipboard's owner answers later, through the clipboard's own callback.
    {"clipboard", "read_text", Runs::kNow,
     [](const Call& c) {
       c.services.clipboard.read_text(
           kClipboardReadLimit, [reply = c.reply](tl::expected<std::string, std::string> text) {
             reply(to_answer(std::move(text)));
           });
     }},
    {"clipboard", "write_text", Runs::kNow,
     [](const Call& c) {
       Args a(c.args, c.command);
       const auto text = a.text("text");
       c.reply(a.refused() ? CommandResult(a.refusal())
                           : to_answer(c.services.clipboard.write_text(text)));
     }},
    {"global_shortcut", "register", Runs::kNow, register_shortcut},
    {"global_shortcut", "unregister_all", Runs::kNow,
     [](const Call& c) { c.reply(to_answer(c.services.shortcuts.unregister_all())); }},
    {"autostart", "is_enabled", Runs::kNow,
     [](const Call& c) { c.reply(to_answer(c.services.autostart.is_enabled())); }},
    {"autostart", "enable", Runs::kNow,
     [](const Call& c) { c.reply(to_answer(c.services.autostart.enable())); }},
    {"autostart", "disable", Runs::kNow,
     [](const Call& c) { c.reply(to_answer(c.services.autostart.disable())); }},
    {"updater", "check", Runs::kAsTask,
     [](const Call& c) { c.reply(to_answer(c.services.updater.check().map(update_info_json))); }},
    {"updater", "download_and_install", Runs::kAsTask,
     [](const Call& c) { c.reply(to_answer(c.services.updater.download_and_install())); }},
    {"updater", "take_installed_version", Runs::kNow,
     [](const Call& c) {
       auto version = c.services.updater.take_installed_version();
       c.reply(version ? json(*version) : json(nullptr));
     }},
    {"process", "restart", Runs::kNow,
     [](const Call& c) { c.reply(to_answer(c.services.process.restart())); }},
    {"process", "exit", Runs::kNow, exit_process},
    {"opener", "open_url", Runs::kNow, open_url},
};

const Operation* find_operation(std::string_view service, std::string_view operation) {
  for (const auto& op : kOperations) {
    if (op.service == service && op.operation == operation) return &op;
  }
  return nullptr;
}

}  // namespace

ShellServices::ShellServices(const config::AppConfig& config, ShellServiceSet services,
                             TaskRunner& tasks)
    : config_(config), services_(services), tasks_(tasks) {}

Dispatch ShellServices::dispatch(std::string_view name, const json& args, const Reply& reply) {
  if (!name.starts_with(kShellCommandPrefix)) return Dispatch::kDeclined;
  const std::string_view call = name.substr(kShellCommandPrefix.size());
  const auto dot = call.find('.');
  const std::string_view service = call.substr(0, dot);
  const std::string_view operation = dot == std::string_view::npos ? "" : call.substr(dot + 1);
  if (auto allowed = config::check_permission(config_, service, operation); !allowed) {
    reply(tl::unexpected(allowed.error()));
    return Dispatch::kTaken;
  }
  std::string command = command_name(service, operation);
  const Operation* op = find_operation(service, operation);
  if (op == nullptr) {
    reply(tl::unexpected(command + " is permitted but this host does not provide it"));
  } else if (op->runs == Runs::kAsTask) {
    tasks_.run([this, op, args, reply, command = std::move(command)] {
      op->body({config_, services_, args, command, reply});
    });
  } else {
    op->body({config_, services_, args, command, reply});
  }
  return Dispatch::kTaken;
}

std::vector<config::Permission> ShellServices::served() {
  std::vector<config::Permission> served;
  for (const auto& op : kOperations) served.push_back({op.service, op.operation});
  return served;
}

}  // namespace tavro::commands
