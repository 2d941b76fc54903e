// The rule language for real-word errors, on a small fixture of rules and verb forms.
#include "context_rules.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "context_corrections.h"
#include "tokeniser.h"

namespace tavro::service {
namespace {

constexpr std::string_view kGrammar =
    "lære\tin\tlære\n"
    "lærer\tnps\tlære\n"
    "planter\tps\tplante\n"
    "plante\tin\tplante\n"
    "vokser\tp\tvokse\n"
    "vokse\ti\tvokse\n"
    "hedde\ti\thedde\n"
    "så\tditv\tså\n"
    "sår\tp\tså\n"
    "bil\tnv\tbile\n";

constexpr std::string_view kRules =
    "# fixture\n"
    "@modal = kan vil\n"
    "@subject = han du\n"
    "at|@modal {%p>=inf} !%ptmi\n"
    "!@modal @subject {%i>=pres} !%ptm\n"
    "{your>you're} welcome $\n"
    "^ {were>where} is\n"
    "@modal {of>have} !course\n"
    "en {nu>ny} %ns-ptm\n"
    "@modal {lærer>lærer} os\n";

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A word of a clause and what replaces it.
struct ReplacementCase {
  const char* clause;
  std::size_t at;
  const char* expected;  // nullptr: left alone
};

void expect_replacements(const ContextRules& rules, const std::vector<ReplacementCase>& cases) {
  for (const ReplacementCase& c : cases) {
    const auto got = rules.replacement(words(c.clause), c.at);
    if (c.expected) {
      EXPECT_EQ(got.value_or("(nothing)"), c.expected) << c.clause;
    } else {
      EXPECT_FALSE(got) << c.clause << " -> " << *got;
    }
  }
}

TEST(ContextRules, ChangesAWordOnlyInTheContextARuleNames) {
  const auto rules = ContextRules::parse(kRules, kGrammar);
  ASSERT_TRUE(rules) << rules.error();
  const std::vector<ReplacementCase> cases = {
      {"at lærer dansk", 1, "lære"},
      {"jeg vil lærer", 2, "lære"},
      // A rule that keeps the word wins over one before it that would change it.
      {"vil lærer os", 1, nullptr},
      // A finite verb after the word shows it to be a subject.
      {"at planter vokser", 1, nullptr},
      {"kan planter vokse", 1, nullptr},
      // The present tense after a subject, unless a modal verb stands before the subject.
      {"han lære dansk", 1, "lærer"},
      {"kan han lære dansk", 2, nullptr},
      // A verb without a present form in the grammar is not guessed at, and a form that is
      // finite as well ("så", the past of "se") is no infinitive to mend.
      {"han hedde", 1, nullptr},
      {"han så", 1, nullptr},
      // `$` wants the clause to end, `^` to start.
      {"your welcome", 0, "you're"},
      {"your welcome message", 0, nullptr},
      {"were is it", 0, "where"},
      {"we were is", 1, nullptr},
      // A negated element also holds when there is no word at all.
      {"could of", 1, nullptr},
      {"kan of", 1, "have"},
      {"kan of course", 1, nullptr},
      // "%ns-ptm": a noun reading ("bil", also a verb's imperative) and no finite one ("planter").
      {"en nu bil", 1, "ny"},
      {"en nu planter", 1, nullptr},
      {"en nu", 1, nullptr},
  };
  expect_replacements(*rules, cases);
}

// The confusion model: a partner wins only when its neighbours' counts speak for it by a wide
// margin and on enough evidence; a rule that applies comes first.
TEST(ContextRules, ChangesAConfusableWordOnlyOnClearEvidence) {
  constexpr std::string_view kCounts =
      "failed to\t400\n"
      "failed too\t1\n"
      "to allocate\t90\n"
      "is too\t80\n"
      "too large\t60\n"
      "is to\t300\n"
      "to large\t2\n"
      "rare to\t2\n"
      "to\t100000\n"
      "too\t900\n"
      "at lære\t40\n"
      "lære dansk\t10\n"
      "at lærer\t0\n"
      "begynder at\t50\n"
      "at læse\t500\n"
      "begynder og\t1\n"
      "og læse\t1\n"
      "åbne og\t1\n"
      "at redigere\t300\n"
      "it to\t1362\n"
      "it too\t54\n"
      "to many\t25\n"
      "too many\t194\n"
      "at at\t3\n"
      "en ny\t100\n"
      "ny bil\t10\n"
      "en nu\t1\n"
      "nu bil\t1\n"
      "ny\t100\n"
      "nu\t100\n"
      "allocate memory\t5\n"
      "at\t1000\n"
      "og\t1000\n";
  const auto rules = ContextRules::parse(
      "~ to too\n~ at og ratio=100\n~ nu ny ratio=1000\n~ %verbs\n{too>two} many\n"
      "{too>too} allocate $\n",
      kGrammar, kCounts);
  ASSERT_TRUE(rules) << rules.error();
  const std::vector<ReplacementCase> cases = {
      {"failed too allocate memory", 1, "to"},
      // A rule that keeps a word stops the model as well.
      {"failed too allocate", 1, nullptr},
      // "ny bil" is 470 times likelier here, short of the set's own ratio.
      {"en nu bil", 1, nullptr},
      {"is too large", 1, nullptr},
      {"is to large", 1, "too"},
      // Too little evidence for the partner.
      {"rare too", 1, nullptr},
      // No neighbours, no evidence.
      {"too", 0, nullptr},
      // A rule's change comes before the model's.
      {"too many", 0, "two"},
      // Verb forms are each other's partners.
      {"at lærer dansk", 1, "lære"},
      // One neighbour alone, at the edge of a clause, says too little.
      {"at lærer", 1, nullptr},
      {"is to", 1, nullptr},
      {"begynder og læse", 1, "at"},
      // "at redigere" is common, but "åbne at" never seen: one side alone changes nothing.
      {"åbne og redigere", 1, nullptr},
      // "it to" is far commoner than "it too": that side alone keeps the word.
      {"gave it to many", 2, nullptr},
      // A word never becomes its neighbour, however the counts speak.
      {"at og læse", 1, nullptr},
  };
  expect_replacements(*rules, cases);
  // At the edge of a clause the one neighbour is weighed alone, but only where a number, code or
  // a quotation stands beyond it ("failed too 0"), never punctuation ("failed too.").
  const ClauseEdges closed;
  const ClauseEdges open{true, true};
  EXPECT_EQ(rules->replacement(words("failed too"), 1, open).value_or("(nothing)"), "to");
  EXPECT_FALSE(rules->replacement(words("failed too"), 1, closed));
  EXPECT_EQ(rules->replacement(words("too allocate memory"), 0, open).value_or("(nothing)"), "to");
  EXPECT_FALSE(rules->replacement(words("too allocate memory"), 0, closed));
}

TEST(ContextRules, RejectsMalformedRulesWithTheirLine) {
  const char* bad[] = {
      "at lærer\n",          // no change
      "{a>b} {c>d}\n",       // two changes
      "@undefined {a>b}\n",  // a set used before it is defined
      "{a>=past}\n",         // an unknown transformation
      "@set =\n",            // a set without words
      "{a|>b}\n",            // an empty alternative
      "~ a b ratio=ten\n",   // a ratio that is no number
      "~ a ratio=10\n",      // a confusion set of one word
  };
  for (const char* rules : bad) {
    const auto parsed = ContextRules::parse(std::string("# comment\n") + rules, "");
    ASSERT_FALSE(parsed) << rules;
    EXPECT_NE(parsed.error().find("line 2"), std::string::npos) << parsed.error();
  }
}

// Each case: a text and what the context corrections make of it.
struct TextCase {
  const char* text;
  const char* expected;
};

std::string corrected_in_context(const ContextRules& rules, const std::string& text,
                                 bool shouting = false) {
  const auto tokens = tokenise(text);
  std::vector<std::string_view> pieces;
  pieces.reserve(tokens.size());
  for (const Token& t : tokens) pieces.push_back(std::string_view(text).substr(t.begin, t.size));
  const auto changes = context_corrections(rules, tokens, pieces, shouting);
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) out += changes[i] ? *changes[i] : pieces[i];
  return out;
}

// Clauses end at punctuation and line breaks; a hyphen keeps its neighbours as they are; the
// writer's casing is kept, and a capitalised word inside a sentence is a name.
TEST(ContextRules, WorkOnClausesOfATextInTheWritersCase) {
  const auto rules = ContextRules::parse(kRules, kGrammar);
  ASSERT_TRUE(rules) << rules.error();
  const TextCase cases[] = {
      {"Your welcome. Your welcome message.", "You're welcome. Your welcome message."},
      {"han ved at, lærer\nat\nlærer", "han ved at, lærer\nat\nlærer"},
      {"at lærer-uddannelse", "at lærer-uddannelse"},
      {"WERE IS IT", "WHERE IS IT"},
      {"so Were is", "so Were is"},
      {"at lærer dansk, at LÆRER", "at lære dansk, at LÆRER"},
      {"you’re and your welcome!", "you’re and you're welcome!"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(corrected_in_context(*rules, c.text, std::string_view(c.text) == "WERE IS IT"),
              c.expected);
  }
}

// One error spot takes one change: where the words a change rests on hold a word that another
// rule or the confusion model changes, the rule that comes first in the file wins, and a rule
// wins over the model; changes at spots apart are all made.
TEST(ContextRules, ChangeOneErrorSpotOnce) {
  const std::string grammar = std::string(kGrammar) +
                              "spiser\tps\tspise\n"
                              "spise\tin\tspise\n"
                              "kan\tm\tkunne\n";
  constexpr std::string_view kCounts =
      "prøver at\t50\n"
      "prøver og\t20\n"
      "og spiser\t200\n"
      "at\t1000\n"
      "og\t1000\n";
  const auto rules = ContextRules::parse(std::string(kRules) +
                                             "{at>og} %ptm-nsiv\n"
                                             "~ at og\n",
                                         grammar, kCounts);
  ASSERT_TRUE(rules) << rules.error();
  const TextCase cases[] = {
      // The rule mends the verb; the model, which reads "og spiser", leaves "at".
      {"hun prøver at spiser nu", "hun prøver at spise nu"},
      {"hun prøver at spise nu", "hun prøver at spise nu"},
      // Each alone still applies.
      {"hun prøver og spiser nu", "hun prøver og spiser nu"},
      {"det er at kan ikke", "det er og kan ikke"},
      {"han lære dansk", "han lærer dansk"},
      // Two spots that share no word are both mended.
      {"jeg vil lærer at spiser", "jeg vil lære at spise"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(corrected_in_context(*rules, c.text), c.expected);
  // The model alone would change "at", the rule alone "spiser": each is what its spot would get
  // without the other.
  const std::vector<std::string> clause = words("hun prøver at spiser nu");
  EXPECT_EQ(rules->replacement(clause, 2).value_or("(nothing)"), "og");
  EXPECT_EQ(rules->replacement(clause, 3).value_or("(nothing)"), "spise");
}

// A compound written apart is joined in the first word's casing; one whose first part is also a
// verb only after a word of @joins_after; never across punctuation, a hyphen or a name.
TEST(ContextRules, JoinAListedCompoundWrittenApart) {
  constexpr std::string_view kCompounds =
      "sommer ferie\n"
      "sommer ferien\n"
      "vaske tøj\tv\n"
      "vaske maskine\tv\n";
  const auto rules = ContextRules::parse("@joins_after = en min\n", "", "", kCompounds);
  ASSERT_TRUE(rules) << rules.error();
  const TextCase cases[] = {
      {"vi holder sommer ferie nu", "vi holder sommerferie nu"},
      {"Sommer  ferien var lang.", "Sommerferien var lang."},
      {"SOMMER FERIE", "SOMMERFERIE"},
      {"en vaske maskine og min vaske tøj", "en vaskemaskine og min vasketøj"},
      // A verb and its object: the verb form may not be joined where it can be a verb.
      {"jeg skal vaske tøj", "jeg skal vaske tøj"},
      {"vaske maskine", "vaske maskine"},
      // Not across a break, a hyphen or a line; a name is no part of a compound.
      {"sommer, ferie", "sommer, ferie"},
      {"sommer-ferie", "sommer-ferie"},
      {"sommer\nferie", "sommer\nferie"},
      {"i sommer Ferie", "i sommer Ferie"},
      // Unlisted neighbours stay apart.
      {"ferie sommer", "ferie sommer"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(corrected_in_context(*rules, c.text, std::string_view(c.text) == "SOMMER FERIE"),
              c.expected);
  }
}

}  // namespace
}  // namespace tavro::service
