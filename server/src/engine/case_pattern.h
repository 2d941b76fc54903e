#pragma once
// The casing of a word, so that a correction found in lower case goes back in the writer's case.
#include <string>
#include <string_view>

namespace tavro::service {

enum class CasePattern { lower, capitalised, upper, mixed };

// The pattern of a Latin-1 word: all lower, first letter upper and the rest lower, all upper
// (two or more letters), or anything else (mixed, such as "iPhone" or "McDonald").
CasePattern case_pattern_of(std::string_view latin1_word);

// `latin1_lower_word` written in `pattern`; mixed leaves it as it is.
std::string apply_case_pattern(CasePattern pattern, std::string_view latin1_lower_word);

}  // namespace tavro::service
