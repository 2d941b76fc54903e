#pragma once
// Real-word errors: a correctly spelt word that the words around it show to be the wrong one
// ("at lærer" for "at lære", "could of" for "could have"). The rules are data, one per line of a
// language's rules file; a rule changes a word only in the exact context it names, because a
// false change costs a writer more than a missed one.
//
// Rules file syntax (UTF-8, lower case):
//   # comment
//   @name = word word ...            a set of words
//   element element ...              a rule: the elements match consecutive words of one clause
// Each element is one word position; `a|b|c` matches any of its alternatives:
//   word       that word            @name   a word of the set
//   %letters   a word with one of these classes in the grammar file (Danish verb forms);
//              %letters-others: one of the letters and none of the others
//   ^          no word here: the clause starts      $   no word here: the clause ends
//   !element   anything but that (also no word at all)
// Exactly one element is the change `{from>to}`, where `from` is an element and `to` is a word,
// `=inf` (the verb's infinitive) or `=pres` (the present tense of a verb form that is not finite).
// A rule that changes a word into itself (`{dem>dem}`) keeps the word in that context: no later
// rule and no confusion model changes it there.
//
// A line "~ word word ... [ratio=N]" makes the words a confusion set (whose partners must be N
// times likelier, 30 unless given), and "~ %verbs" pairs every present
// tense of the grammar with its infinitive. Where no rule applies, a word of a set that has a
// neighbour on either side is changed for a partner when the corpus counts of the pairs it forms
// with them speak for the partner many times more strongly than for the word itself.
//
// Compounds written apart: two neighbours that a line of the compounds file names are written
// together ("sommer ferie" -> "sommerferie"). A compound whose first part is also a verb ("vaske
// tøj" beside "vasketøj") is joined only after a word of the set @joins_after, when the rules
// define it, and never otherwise.
//
// Grammar file lines: "<form>\t<classes>\t<verb lemma>" (see server/tools/build_grammar.py).
// Counts file lines: "<left> <right>\t<count>" for neighbours, "<word>\t<count>" for words
// (see server/tools/build_bigrams.py). Compounds file lines: "<first> <second>", with "\tv" when
// the first part is also a verb (see server/tools/build_compounds.py).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tl/expected.hpp>

namespace tavro::service {

// What stands beyond a clause's first and last word: punctuation or a line end closes it, while
// a number, code or a quotation leaves it open (the sentence goes on there).
struct ClauseEdges {
  bool open_start = false;
  bool open_end = false;
};

// A change that the rules or the confusion model make to one word of a clause, with the words its
// reason rests on: one error spot takes at most one change.
struct ClauseChange {
  std::string to;         // the lower-case UTF-8 word
  std::size_t first = 0;  // the first and last word of the clause that the change rests on
  std::size_t last = 0;
  // Which change wins where two meet: lower first (the rules in the order of their file, the
  // confusion model after every rule).
  std::size_t rank = 0;
};

class ContextRules {
 public:
  ContextRules() = default;

  // Parses a rules file's text, a grammar file's text, a counts file's text and a compounds
  // file's text (all but the rules may be empty), or says which line of the rules is wrong.
  static tl::expected<ContextRules, std::string> parse(std::string_view rules,
                                                       std::string_view grammar,
                                                       std::string_view counts = {},
                                                       std::string_view compounds = {});

  // The lower-case UTF-8 word that replaces `clause[at]`, or nothing when no rule applies. The
  // clause holds the lower-case words between two breaks (punctuation, a line end, or a token
  // that is no word).
  std::optional<std::string> replacement(const std::vector<std::string>& clause, std::size_t at,
                                         ClauseEdges edges = {}) const;
  // The same change, with the words it rests on and its rank.
  std::optional<ClauseChange> change(const std::vector<std::string>& clause, std::size_t at,
                                     ClauseEdges edges = {}) const;
  // The changes of a whole clause, one per error spot: where the words that one change rests on
  // hold the word another changes, only the higher-ranked of the two is made ("prøver at spiser"
  // becomes "prøver at spise", never "prøver og spise"). `changeable` says which words may change;
  // `taken` marks words already changed (a compound joined) that nothing else may touch or rest
  // on. Answers one entry per word of the clause.
  std::vector<std::optional<std::string>> clause_changes(const std::vector<std::string>& clause,
                                                         const std::vector<bool>& changeable,
                                                         const std::vector<bool>& taken,
                                                         ClauseEdges edges = {}) const;

  // True when `clause[at]` and `clause[at + 1]` are one compound written apart.
  bool joins(const std::vector<std::string>& clause, std::size_t at) const;

  // True when the grammar knows the lower-case UTF-8 word as a verb's past participle that is an
  // adjective as well ("forstået").
  bool is_participle(const std::string& word) const;

  // True when there is nothing to apply.
  bool empty() const {
    return rules_.empty() && partners_.empty() && !verb_partners_ && compounds_.empty();
  }

 private:
  struct Alternative {
    enum class Kind { word, set, classes, clause_start, clause_end };
    Kind kind = Kind::word;
    std::string text;  // the word, the set's name or the class letters
  };
  struct Element {
    std::vector<Alternative> alternatives;
    bool negated = false;
  };
  struct Rule {
    std::vector<Element> elements;
    std::size_t change = 0;  // index of the element that is changed
    std::string to;          // a word, "=inf" or "=pres"
    std::size_t line = 0;
  };
  struct Verb {
    std::string classes;
    std::string lemma;
  };

  // One reader per file: each takes the whole text of its file.
  void read_compounds(std::string_view text);
  void read_counts(std::string_view text);
  void read_grammar(std::string_view text);
  tl::expected<void, std::string> read_rules(std::string_view text);
  // The three kinds of line of a rules file, split into their fields.
  tl::expected<void, std::string> read_confusion_set(const std::vector<std::string>& fields);
  tl::expected<void, std::string> read_set(const std::vector<std::string>& fields);
  tl::expected<void, std::string> read_rule(const std::vector<std::string>& fields,
                                            std::size_t line);
  tl::expected<Element, std::string> parse_element(std::string_view text) const;
  void index_rules();
  bool applies(const Rule& rule, const std::vector<std::string>& clause, std::size_t at) const;
  bool matches(const Alternative& alternative, const std::vector<std::string>& clause,
               std::ptrdiff_t position) const;
  bool matches(const Element& element, const std::vector<std::string>& clause,
               std::ptrdiff_t position) const;
  std::optional<std::string> target(const Rule& rule, const std::string& word) const;
  // The partner of clause[at] that its neighbours speak for, by the confusion model.
  std::optional<std::string> likelier(const std::vector<std::string>& clause, std::size_t at,
                                      ClauseEdges edges) const;
  std::vector<std::string> partners_of(const std::string& word) const;
  double count(const std::string& key) const;

  std::unordered_map<std::string, std::unordered_set<std::string>> sets_;
  std::vector<Rule> rules_;
  // The rules that may change a word, by the word (from the words and sets of their change), and
  // the rules whose change names a verb class or is negated, which any word may meet.
  std::unordered_map<std::string, std::vector<std::size_t>> rules_by_word_;
  std::vector<std::size_t> open_rules_;
  std::unordered_map<std::string, Verb> verbs_;
  // A verb lemma's present tense.
  std::unordered_map<std::string, std::string> present_of_;
  std::unordered_map<std::string, std::vector<std::string>> partners_;
  // How many times likelier a word's partner must be, by the word.
  static constexpr double kDefaultRatio = 30.0;
  std::unordered_map<std::string, double> ratio_;
  bool verb_partners_ = false;
  std::unordered_map<std::string, std::uint32_t> counts_;
  // "first second" of each compound, and whether its first part is also a verb.
  std::unordered_map<std::string, bool> compounds_;
};

}  // namespace tavro::service
