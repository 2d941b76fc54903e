/*
 * Checks that case_pattern_of sorts a word into lower, capitalised, upper or mixed case, and that
 * apply_case_pattern writes a lower-case correction back in that case. Each UTF-8 word goes
 * through to_latin1 first and comes back through from_latin1, so letters such as æ and Ø are
 * handled as single Latin-1 bytes.
 */
#include "case_pattern.h"

#include <gtest/gtest.h>

#include "latin1_text.h"

namespace tavro::service {
namespace {

TEST(CasePattern, DetectsAndReappliesTheWritersCase) {
  struct Case {
    const char* word;  // UTF-8
    CasePattern pattern;
    const char* lower_correction;
    const char* written;  // the correction in the word's case
  };
  // A single capital letter such as "A" counts as capitalised. A word that fits no other pattern
  // counts as mixed, and a mixed correction is written in lower case.
  const Case cases[] = {
      {"teh", CasePattern::lower, "the", "the"},
      {"Teh", CasePattern::capitalised, "the", "The"},
      {"TEH", CasePattern::upper, "the", "THE"},
      {"æbel", CasePattern::lower, "æble", "æble"},
      {"Æbel", CasePattern::capitalised, "æble", "Æble"},
      {"ØBEL", CasePattern::upper, "øbel", "ØBEL"},
      {"A", CasePattern::capitalised, "a", "A"},
      {"iPhnoe", CasePattern::mixed, "iphone", "iphone"},
      {"McDonlad", CasePattern::mixed, "mcdonald", "mcdonald"},
      {"straße", CasePattern::lower, "straße", "straße"},
      {"don'T", CasePattern::mixed, "don't", "don't"},
  };
  for (const Case& c : cases) {
    const auto latin1 = to_latin1(c.word);
    ASSERT_TRUE(latin1) << c.word;
    EXPECT_EQ(case_pattern_of(*latin1), c.pattern) << c.word;
    const auto lower = to_latin1(c.lower_correction);
    EXPECT_EQ(from_latin1(apply_case_pattern(c.pattern, *lower)), c.written) << c.word;
  }
}

// ß and ÿ have no upper-case letter inside Latin-1, so upper case leaves them as they are.
TEST(CasePattern, UpperCaseOfSharpSAndYDiaeresisStaysInLatin1) {
  EXPECT_EQ(from_latin1(apply_case_pattern(CasePattern::upper, *to_latin1("straße"))), "STRAßE");
  EXPECT_EQ(from_latin1(apply_case_pattern(CasePattern::upper, *to_latin1("ÿ"))), "ÿ");
}

}  // namespace
}  // namespace tavro::service
