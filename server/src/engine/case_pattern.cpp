#include "case_pattern.h"

#include "latin1_text.h"

namespace tavro::service {

CasePattern case_pattern_of(std::string_view word) {
  std::size_t upper = 0;
  std::size_t lower = 0;
  bool first_upper = false;
  bool first_letter_seen = false;
  for (const char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    if (!is_latin1_letter(c)) continue;
    const bool is_up = is_upper_latin1(c);
    if (!first_letter_seen) {
      first_letter_seen = true;
      first_upper = is_up;
    }
    (is_up ? upper : lower) += 1;
  }
  if (upper == 0) return CasePattern::lower;
  if (lower == 0 && upper >= 2) return CasePattern::upper;
  if (upper == 1 && first_upper) return CasePattern::capitalised;
  return CasePattern::mixed;
}

std::string apply_case_pattern(CasePattern pattern, std::string_view word) {
  std::string out(word);
  switch (pattern) {
    case CasePattern::upper:
      for (char& ch : out) ch = static_cast<char>(to_upper_latin1(static_cast<unsigned char>(ch)));
      break;
    case CasePattern::capitalised:
      for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_latin1_letter(c)) {
          ch = static_cast<char>(to_upper_latin1(c));
          break;
        }
      }
      break;
    case CasePattern::lower:
    case CasePattern::mixed:
      break;
  }
  return out;
}

}  // namespace tavro::service
