#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace tavro::commands {

// The text under <key> of <args>; refuses a missing key or a value that is not a JSON string,
// naming the key and <command>.
tl::expected<std::string, std::string> decode_text(const nlohmann::json& args, std::string_view key,
                                                   std::string_view command);

// The boolean under <key> of <args>; refuses anything but JSON true or false (no conversion).
tl::expected<bool, std::string> decode_bool(const nlohmann::json& args, std::string_view key,
                                            std::string_view command);

// The shell's refusal of a command that needs managed state that is not registered yet.
std::string missing_state_error(std::string_view field, std::string_view command);

}  // namespace tavro::commands
