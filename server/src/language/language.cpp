#include "language.h"

namespace tavro::service {

std::optional<Language> language_from_code(std::string_view code) {
  if (code == "da") return Language::danish;
  if (code == "en") return Language::english;
  return std::nullopt;
}

std::string_view language_code(Language language) {
  return language == Language::danish ? "da" : "en";
}

std::string_view dictionary_name(Language language) {
  return language == Language::danish ? "da_DK" : "en_US";
}

}  // namespace tavro::service
