#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace tavro::commands {

// A command's success value: JSON null, a string or a boolean.
using Answer = nlohmann::json;
// The success value, or the error text that rejects the page's invocation.
using CommandResult = tl::expected<Answer, std::string>;
// Answers one invocation; called exactly once, possibly from a worker thread.
using Reply = std::function<void(CommandResult)>;

}  // namespace tavro::commands
