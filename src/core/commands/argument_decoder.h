#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace tavro::commands {

// The text under <key> of <args>; refuses a missing key or a value that is not a JSON string,
// naming the key and <command>.
tl::expected<std::string, std::string> decode_text(const nlohmann::json& args, std::string_view key,
                                                   std::string_view command);

// The texts under <key> of <args>; refuses a missing key, or a value that is not a JSON array of
// strings.
tl::expected<std::vector<std::string>, std::string> decode_texts(const nlohmann::json& args,
                                                                 std::string_view key,
                                                                 std::string_view command);

// The boolean under <key> of <args>; refuses anything but JSON true or false (no conversion).
tl::expected<bool, std::string> decode_bool(const nlohmann::json& args, std::string_view key,
                                            std::string_view command);

// The argument keys that a command's body reads: "key", or "key?" for one that may be left out.
// The places after the last key stay empty.
using ArgKeys = std::array<std::string_view, 4>;

// Reads the arguments of one command and keeps the first refusal: a read after a refusal answers
// an empty value and leaves the refusal as it was, so a body reads every argument and then checks
// once. Each refusal names the key and the command. A key that <keys> does not declare is refused
// too: the page is told of the declared keys only.
class Args {
 public:
  Args(const nlohmann::json& args, std::string_view command, const ArgKeys& keys)
      : args_(args), command_(command), keys_(keys) {}

  // The text under <key>, or "" once some argument has been refused.
  std::string text(std::string_view key);
  // The texts under <key>, or none once some argument has been refused.
  std::vector<std::string> texts(std::string_view key);
  // The boolean under <key>, or false once some argument has been refused.
  bool boolean(std::string_view key);
  // Whether some argument has been refused.
  bool refused() const { return refusal_.has_value(); }
  // The first refusal; call only when refused().
  tl::unexpected<std::string> refusal() const { return tl::unexpected(*refusal_); }
  // The command whose arguments these are.
  std::string_view command() const { return command_; }
  // The arguments as they came, for a value that no reader above covers.
  const nlohmann::json& json() const { return args_; }

 private:
  template <typename T>
  T keep(tl::expected<T, std::string> value);
  // Whether a read of <key> may go ahead; refuses a key that is not declared.
  bool may_read(std::string_view key);

  const nlohmann::json& args_;
  std::string_view command_;
  ArgKeys keys_;
  std::optional<std::string> refusal_;
};

// The shell's refusal of a command that needs managed state that is not registered yet.
std::string missing_state_error(std::string_view field, std::string_view command);

}  // namespace tavro::commands
