#include "core/commands/shell_services.h"

#include <string>

#include "core/commands/argument_decoder.h"

namespace tavro::commands {
namespace {

using nlohmann::json;

CommandResult null_or_error(const tl::expected<void, std::string>& result) {
  if (!result) return tl::unexpected(result.error());
  return nullptr;
}

template <typename T>
CommandResult value_or_error(const tl::expected<T, std::string>& result) {
  if (!result) return tl::unexpected(result.error());
  return json(*result);
}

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
  bool replied_later = false;
  CommandResult result = run(service, operation, args, reply, replied_later);
  if (!replied_later) reply(std::move(result));
  return Dispatch::kTaken;
}

CommandResult ShellServices::run(std::string_view service, std::string_view operation,
                                 const json& args, const Reply& reply, bool& replied_later) {
  const std::string command = command_name(service, operation);
  const auto is = [&](std::string_view s, std::string_view o) {
    return service == s && operation == o;
  };

  if (is("app", "version")) return json(config_.identity.version);
  if (is("app", "identifier")) return json(config_.identity.identifier);

  if (is("event", "listen") || is("event", "unlisten")) {
    // Every event reaches the page's dispatcher, which keeps the listeners itself.
    auto event = decode_text(args, "event", command);
    if (!event) return tl::unexpected(event.error());
    return nullptr;
  }
  if (is("event", "emit") || is("event", "emit_to")) {
    auto event = decode_text(args, "event", command);
    if (!event) return tl::unexpected(event.error());
    services_.events.emit(*event, args.value("payload", json(nullptr)));
    return nullptr;
  }

  if (is("clipboard", "read_text")) {
    services_.clipboard.read_text(
        kClipboardReadLimit,
        [reply](tl::expected<std::string, std::string> text) { reply(value_or_error(text)); });
    replied_later = true;
    return nullptr;
  }
  if (is("clipboard", "write_text")) {
    auto text = decode_text(args, "text", command);
    if (!text) return tl::unexpected(text.error());
    return null_or_error(services_.clipboard.write_text(*text));
  }

  if (is("global_shortcut", "register")) {
    auto accelerator = decode_text(args, "accelerator", command);
    if (!accelerator) return tl::unexpected(accelerator.error());
    platform::EventEmitter& events = services_.events;
    return null_or_error(services_.shortcuts.register_shortcut(
        *accelerator, [&events](std::string_view shortcut, platform::ShortcutState state) {
          events.emit(
              kShortcutEvent,
              {{"shortcut", shortcut},
               {"state", state == platform::ShortcutState::kPressed ? "Pressed" : "Released"}});
        }));
  }
  if (is("global_shortcut", "unregister_all")) {
    return null_or_error(services_.shortcuts.unregister_all());
  }

  if (is("autostart", "is_enabled")) return value_or_error(services_.autostart.is_enabled());
  if (is("autostart", "enable")) return null_or_error(services_.autostart.enable());
  if (is("autostart", "disable")) return null_or_error(services_.autostart.disable());

  if (is("updater", "check") || is("updater", "download_and_install")) {
    // Both block on the network, so they run off the main loop and answer from there.
    const bool check = operation == "check";
    update::UpdateService& updater = services_.updater;
    tasks_.run([&updater, check, reply] {
      if (check) {
        auto found = updater.check();
        reply(found ? CommandResult(update_info_json(*found)) : tl::unexpected(found.error()));
      } else {
        reply(null_or_error(updater.download_and_install()));
      }
    });
    replied_later = true;
    return nullptr;
  }

  if (is("updater", "take_installed_version")) {
    auto version = services_.updater.take_installed_version();
    return version ? json(*version) : json(nullptr);
  }

  if (is("process", "restart")) return null_or_error(services_.process.restart());
  if (is("process", "exit")) {
    auto code = decode_exit_code(args, command);
    if (!code) return tl::unexpected(code.error());
    services_.process.exit(*code);
  }

  if (is("opener", "open_url")) {
    auto url = decode_text(args, "url", command);
    if (!url) return tl::unexpected(url.error());
    if (!is_openable_url(*url)) {
      return tl::unexpected("refusing to open " + *url +
                            ": only http, https, mailto and tel addresses are opened");
    }
    return null_or_error(services_.opener.open_url(*url));
  }

  return tl::unexpected(command + " is permitted but this host does not provide it");
}

}  // namespace tavro::commands
