#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace tavro::commands {

// A command's success value: JSON null, a string or a boolean.
using Answer = nlohmann::json;
// The success value, or the error text that rejects the page's invocation.
using CommandResult = tl::expected<Answer, std::string>;
// Answers one invocation; called exactly once, possibly from a worker thread.
using Reply = std::function<void(CommandResult)>;

// The one way from a module's result to a command's answer: JSON null for a success without a
// value, the value itself otherwise, and the error text as it is.
template <typename T>
CommandResult to_answer(tl::expected<T, std::string> result) {
  if (!result) return tl::unexpected(std::move(result.error()));
  if constexpr (std::is_void_v<T>) {
    return nullptr;
  } else {
    return Answer(std::move(*result));
  }
}

}  // namespace tavro::commands
