// The English rules file and counts as shipped, on sentences of each kind of real-word error:
// every error its rules name is mended, and the same words used right stay as they are.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compressed_file.h"
#include "context_rules.h"
#include "context_corrections.h"
#include "tokeniser.h"

namespace tavro::service {
namespace {

// Parses the shipped English rules and bigram counts once, on first use, and every test shares the
// result; a failed gzip read or parse is reported against the test that first asks, and the rules
// are then left empty.
const ContextRules& english_rules() {
  static const ContextRules rules = [] {
    const std::string stem = std::string(TAVRO_SERVICE_DATA_DIR) + "/en";
    std::ifstream in(stem + ".rules");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The rules and the counts share one stem, so both come from the same data folder: en.rules
    // beside en.bigrams.gz.
    const auto counts = read_gzip_file(stem + ".bigrams.gz");
    EXPECT_TRUE(counts) << counts.error();
    // Parsing runs even when the counts could not be read, with empty counts in their place, so a
    // fault in the rules text is reported as well.
    auto parsed = ContextRules::parse(text, "", counts ? *counts : std::string());
    EXPECT_TRUE(parsed) << parsed.error();
    // The empty fallback keeps the static initialised after a failure; the empty() checks in
    // expect_mended and expect_kept then stop each test.
    return parsed ? std::move(*parsed) : ContextRules();
  }();
  return rules;
}

// Rebuilds the sentence from its token pieces, putting a replacement wherever context_corrections
// gives one for that token; kept sentences must come back byte for byte, so the tokens must cover
// every character, spaces and punctuation included.
std::string in_context(const std::string& text) {
  const auto tokens = tokenise(text);
  std::vector<std::string_view> pieces;
  pieces.reserve(tokens.size());
  // The views point into `text`, which outlives them because the output is built before in_context
  // returns.
  for (const Token& t : tokens) pieces.push_back(std::string_view(text).substr(t.begin, t.size));
  const auto changes = context_corrections(english_rules(), tokens, pieces, false);
  std::string out;
  // changes is indexed like tokens: one optional replacement per token, empty where the token
  // stays.
  for (std::size_t i = 0; i < tokens.size(); ++i) out += changes[i] ? *changes[i] : pieces[i];
  return out;
}

struct Mend {
  const char* wrong;
  const char* right;
};

// Each case runs both ways: the wrong sentence must come out right, and the right one must come
// back unchanged, so a rule that fires on both forms fails.
void expect_mended(const std::vector<Mend>& cases) {
  // Stops the test when loading failed, since with no rules every kept sentence would pass and
  // every mend would fail for the same reason.
  ASSERT_FALSE(english_rules().empty());
  for (const Mend& c : cases) {
    EXPECT_EQ(in_context(c.wrong), c.right) << c.wrong;
    EXPECT_EQ(in_context(c.right), c.right) << "the right sentence was changed";
  }
}

// Sentences in which the confusable word is already right; each must come back unchanged.
void expect_kept(const std::vector<const char*>& texts) {
  ASSERT_FALSE(english_rules().empty());
  for (const char* text : texts) EXPECT_EQ(in_context(text), text);
}

TEST(EnglishRules, TheirThereAndTheyre) {
  expect_mended({
      {"Is their a doctor on the plane?", "Is there a doctor on the plane?"},
      {"Was their anything left?", "Was there anything left?"},
      {"We drove to there house.", "We drove to their house."},
      {"The twins lost there keys.", "The twins lost their keys."},
      {"They're car is red.", "Their car is red."},
      {"I hope there proud of you.", "I hope they're proud of you."},
      {"We sat their.", "We sat there."},
      {"Their always late.", "They're always late."},
  });
  // Here the word after the confusable one could follow either form, as "house" in "They're house
  // hunting" acts as a verb, so a rule that looks only at the next word would change these.
  expect_kept({
      "Are there friends who can help?",
      "Put them there side by side.",
      "They went there way before us.",
      "They're house hunting this week.",
      "They're dog tired after the walk.",
      "This is their only chance, and their many friends came.",
      "We stayed there late.",
      "They gave their all for their very own team.",
  });
}

TEST(EnglishRules, YourAndYoure) {
  expect_mended({
      {"If your ready we can start.", "If you're ready we can start."},
      {"I think your supposed to wait.", "I think you're supposed to wait."},
      {"Thanks, your so sweet.", "Thanks, you're so sweet."},
      {"Where did you put you're keys?", "Where did you put your keys?"},
      {"I saw you're new bike.", "I saw your new bike."},
  });
  expect_kept({
      "If your right arm hurts, rest it.",
      "When your free time allows, call me.",
      "Is that your very best?",
      "You're new here, aren't you?",
      "You're number one.",
      "You're side by side with them.",
      "You're job hunting again.",
      "It feels like you're angry.",
  });
}

TEST(EnglishRules, ToAndToo) {
  expect_mended({
      {"You are to kind.", "You are too kind."},
      {"That's to bad.", "That's too bad."},
      {"There are to many of them.", "There are too many of them."},
      {"He spent to much money.", "He spent too much money."},
      {"I need too find my keys.", "I need to find my keys."},
      {"Me to.", "Me too."},
      {"It's way to cold.", "It's way too cold."},
      {"She was to scared.", "She was too scared."},
  });
  expect_kept({
      "I don't want you to.",
      "I asked him to.",
      "The aim is to close the gap.",
      "The plan is to slow it down.",
      "I talked to many people.",
      "Here's to many more years.",
      "I have been to hot countries.",
      "It is too late, and he came too.",
      "This is the way to high ground.",
  });
}

TEST(EnglishRules, WhoseAndWhos) {
  expect_mended({
      {"Whose the winner?", "Who's the winner?"},
      {"Whose always late?", "Who's always late?"},
      {"Whose next?", "Who's next?"},
      {"Who's idea was it?", "Whose idea was it?"},
      {"Who's umbrella is this?", "Whose umbrella is this?"},
      {"I wonder who's side he is on.", "I wonder whose side he is on."},
  });
  // A word after "whose" that could be a verb form, as "doing" or "playing", must not turn it into
  // "who's".
  expect_kept({
      "Whose is this?",
      "Whose doing was this?",
      "The team whose next match is today.",
      "A player whose playing time grew.",
      "Who's there, and whose turn is it?",
      "Who's house hunting this weekend?",
  });
}

TEST(EnglishRules, WereAndWhere) {
  expect_mended({
      {"I know were you live.", "I know where you live."},
      {"Show me were it hurts.", "Show me where it hurts."},
      {"It is the town were we met.", "It is the town where we met."},
      {"They where right.", "They were right."},
      {"Were were you?", "Where were you?"},
  });
  expect_kept({
      "The things I know were true.",
      "I'm sure were going to win.",
      "The houses were the same.",
      "Were you there? Where were you?",
  });
}

// "effect" after "will", "won't" or a question's subject becomes "affect"; after "the" it is the
// noun.
TEST(EnglishRules, AffectAndEffect) {
  expect_mended({
      {"The affect of the rain was clear.", "The effect of the rain was clear."},
      {"The affects of the drug are known.", "The effects of the drug are known."},
      {"It won't effect you.", "It won't affect you."},
      {"Will this effect our plans?", "Will this affect our plans?"},
      {"Did the rain effect them?", "Did the rain affect them?"},
      {"Will the change effect you?", "Will the change affect you?"},
  });
  // "This effect you see" is kept although "It won't effect you" is mended, so the word before
  // "effect" counts as well as the one after it.
  expect_kept({
      "This effect you see is rare.",
      "Did the special effect you wanted work?",
      "The effect my words had was clear.",
      "They came into effect, and it will affect us.",
  });
}

TEST(EnglishRules, ThenAndThan) {
  expect_mended({
      {"I'd rather read then watch TV.", "I'd rather read than watch TV."},
      {"We ate, than we left.", "We ate, then we left."},
      {"He is older then her.", "He is older than her."},
      {"I'd rather walk home then wait.", "I'd rather walk home than wait."},
  });
  expect_kept({
      "Bigger? Than what?",
      "It got worse then it got better.",
      "The records go further back than that.",
      "I'd rather go then.",
  });
}

TEST(EnglishRules, ItsAndIts) {
  expect_mended({
      {"I think its snowing.", "I think it's snowing."},
      {"Its time to eat.", "It's time to eat."},
      {"The bird left it's nest.", "The bird left its nest."},
      {"Everything in it's place.", "Everything in its place."},
      {"The shop changed it's name.", "The shop changed its name."},
  });
  // "Most of it's gone." stays while "Everything in it's place." is mended: the word after "it's"
  // decides, since a preposition comes before both.
  expect_kept({
      "Once opened it's best kept cold.",
      "Since it changed it's been better.",
      "Most of it's gone.",
      "It's way too cold, and it's best to wait.",
      "The town and its time.",
  });
}

TEST(EnglishRules, LoseAndLoose) {
  expect_mended({
      {"The horse got lose.", "The horse got loose."},
      {"The knot came lose again.", "The knot came loose again."},
      {"These jeans are a bit lose.", "These jeans are a bit loose."},
      {"You will loose it.", "You will lose it."},
  });
  // "lose" after "rather" or before "out" and "heart" is the verb and stays; only after "got",
  // "came" or "a bit" does it become "loose".
  expect_kept({
      "I'd rather lose than cheat.",
      "You really lose out.",
      "Let loose, and don't lose heart.",
  });
}

}  // namespace
}  // namespace tavro::service
