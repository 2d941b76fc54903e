#pragma once
// A coarse sound key of a word: words that sound alike get the same or a nearby key, so that
// misspellings that are far apart in letters ("vilje" / "wilie", "meget" / "majet") still meet.
#include <string>
#include <string_view>

#include "language.h"

namespace tavro::service {

// The key of a lower-case Latin-1 word.
std::string phonetic_key(Language language, std::string_view latin1_lower_word);

}  // namespace tavro::service
