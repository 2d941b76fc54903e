#include "core/commands/argument_decoder.h"

#include <algorithm>

namespace tavro::commands {
namespace {

std::string argument_error(std::string_view key, std::string_view command,
                           std::string_view message) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(message);
}

// The value under <key>, or the refusal that names what is wrong with the argument object.
tl::expected<const nlohmann::json*, std::string> find_argument(const nlohmann::json& args,
                                                               std::string_view key,
                                                               std::string_view command) {
  if (!args.is_object()) {
    return tl::unexpected(argument_error(key, command, "the arguments must be a JSON object"));
  }
  const auto it = args.find(key);
  if (it == args.end()) {
    return tl::unexpected(argument_error(
        key, command,
        "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  return &*it;
}

}  // namespace

tl::expected<std::string, std::string> decode_text(const nlohmann::json& args, std::string_view key,
                                                   std::string_view command) {
  auto value = find_argument(args, key, command);
  if (!value) return tl::unexpected(value.error());
  if (!(*value)->is_string()) {
    return tl::unexpected(argument_error(
        key, command,
        std::string("invalid type: ") + (*value)->type_name() + ", expected a string"));
  }
  return (*value)->get<std::string>();
}

tl::expected<std::vector<std::string>, std::string> decode_texts(const nlohmann::json& args,
                                                                 std::string_view key,
                                                                 std::string_view command) {
  auto value = find_argument(args, key, command);
  if (!value) return tl::unexpected(value.error());
  const nlohmann::json& list = **value;
  const auto refuse = [&](std::string_view found) {
    return tl::unexpected(argument_error(
        key, command, "invalid type: " + std::string(found) + ", expected an array of strings"));
  };
  if (!list.is_array()) return refuse(list.type_name());
  const auto not_text =
      std::ranges::find_if(list, [](const auto& item) { return !item.is_string(); });
  if (not_text != list.end()) return refuse(std::string(not_text->type_name()) + " in the array");
  return list.get<std::vector<std::string>>();
}

tl::expected<bool, std::string> decode_bool(const nlohmann::json& args, std::string_view key,
                                            std::string_view command) {
  auto value = find_argument(args, key, command);
  if (!value) return tl::unexpected(value.error());
  if (!(*value)->is_boolean()) {
    return tl::unexpected(argument_error(
        key, command,
        std::string("invalid type: ") + (*value)->type_name() + ", expected a boolean"));
  }
  return (*value)->get<bool>();
}

template <typename T>
T Args::keep(tl::expected<T, std::string> value) {
  if (refusal_) return T{};
  if (!value) {
    refusal_ = std::move(value.error());
    return T{};
  }
  return std::move(*value);
}

bool Args::may_read(std::string_view key) {
  if (refusal_) return false;
  const bool declared = std::ranges::any_of(keys_, [key](std::string_view declared_key) {
    if (declared_key.ends_with('?')) declared_key.remove_suffix(1);
    return !key.empty() && declared_key == key;
  });
  if (!declared) {
    refusal_ = argument_error(key, command_, "the command does not declare this key");
  }
  return declared;
}

std::string Args::text(std::string_view key) {
  if (!may_read(key)) return {};
  return keep(decode_text(args_, key, command_));
}

std::vector<std::string> Args::texts(std::string_view key) {
  if (!may_read(key)) return {};
  return keep(decode_texts(args_, key, command_));
}

bool Args::boolean(std::string_view key) {
  if (!may_read(key)) return false;
  return keep(decode_bool(args_, key, command_));
}

std::string missing_state_error(std::string_view field, std::string_view command) {
  return "state not managed for field `" + std::string(field) + "` on command `" +
         std::string(command) + "`: the tray state is not registered yet";
}

}  // namespace tavro::commands
