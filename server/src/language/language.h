#pragma once
// The languages the service corrects.
#include <optional>
#include <string_view>

namespace tavro::service {

enum class Language { danish, english };

// The language for a request's code ("da" or "en"), or nothing for any other code.
std::optional<Language> language_from_code(std::string_view code);
// The request code of a language.
std::string_view language_code(Language language);
// The Hunspell dictionary name (file stem) of a language.
std::string_view dictionary_name(Language language);

}  // namespace tavro::service
