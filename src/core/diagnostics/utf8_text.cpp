#include "core/diagnostics/utf8_text.h"

#include <nlohmann/json.hpp>

namespace tavro::diagnostics {

// The JSON library's serialiser already holds a strict UTF-8 decoder; its error handler decides
// whether an ill-formed sequence is refused or replaced.

bool is_valid_utf8(std::string_view text) {
  try {
    (void)nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

std::string with_replacement_characters(std::string_view text) {
  const auto quoted =
      nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(quoted).get<std::string>();
}

}  // namespace tavro::diagnostics
