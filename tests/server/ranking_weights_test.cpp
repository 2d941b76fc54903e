// The ranking weights file: what it accepts, what it refuses, and that writing it and reading it
// back gives the same weights.
#include "ranking_weights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::service {
namespace {

TEST(RankingWeights, ReadsNamedWeightsAndKeepsTheDefaultsOfTheRest) {
  const auto parsed = parse_ranking_weights(
      "# fitted on the training pairs\n"
      "substitute 1.25\n"
      "  first_letter\t0.5   # the writer seldom gets it wrong\n"
      "\n"
      "proper_noun 0.75\r\n");
  ASSERT_TRUE(parsed) << parsed.error();
  const RankingWeights defaults;
  EXPECT_DOUBLE_EQ(parsed->edits.substitute, 1.25);
  EXPECT_DOUBLE_EQ(parsed->edits.first_letter, 0.5);
  EXPECT_DOUBLE_EQ(parsed->proper_noun, 0.75);
  EXPECT_DOUBLE_EQ(parsed->frequency, defaults.frequency);
  EXPECT_DOUBLE_EQ(parsed->max_edit_cost, defaults.max_edit_cost);
}

TEST(RankingWeights, RefusesWhatItCannotReadAndSaysWhere) {
  struct Case {
    const char* text;
    const char* error;
  };
  const std::vector<Case> cases{
      {"sound 0.2\nsubstitude 1.0\n", "line 2: unknown weight \"substitude\""},
      {"sound\n", "line 1: \"sound\" needs a number of zero or more"},
      {"sound 0.2x\n", "line 1: \"sound\" needs a number of zero or more"},
      {"sound -0.2\n", "line 1: \"sound\" needs a number of zero or more"},
      {"sound 0.2 0.3\n", "line 1: \"sound\" needs a number of zero or more"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_ranking_weights(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(RankingWeights, WrittenWeightsReadBackTheSameAndTheSameBytes) {
  RankingWeights weights;
  double value = 0.125;
  for (auto& [name, field] : named_weights(weights)) {
    *field = value;
    value += 0.25;
  }
  const std::string file = format_ranking_weights(weights, "fitted\non two lines");
  EXPECT_TRUE(file.starts_with("# fitted\n# on two lines\n")) << file;
  const auto parsed = parse_ranking_weights(file);
  ASSERT_TRUE(parsed) << parsed.error();
  RankingWeights read = *parsed;
  const auto expected = named_weights(weights);
  const auto got = named_weights(read);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_DOUBLE_EQ(*got[i].second, *expected[i].second) << got[i].first;
  }
  EXPECT_EQ(format_ranking_weights(read, "fitted\non two lines"), file);
}

}  // namespace
}  // namespace tavro::service
