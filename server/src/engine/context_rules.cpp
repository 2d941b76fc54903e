/*
 * Builds the context rules from four file texts and applies them to one clause of lower-case
 * words. parse reads the compounds, counts and grammar first, then the rules, whose sets must come
 * before their use, and then index_rules files each rule under the words its changed element can
 * match. change tries the candidate rules in file order and falls back to the corpus-count model
 * in likelier. clause_changes gathers each word's change and keeps, by rank, only those whose
 * supporting words do not overlap.
 */
#include "context_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "compressed_file.h"

namespace tavro::service {
namespace {

// Keeps empty parts: "a||b" gives "a", "", "b", and an empty text gives one empty part, so a
// caller always gets at least one field.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Splits on any run of whitespace and drops empty fields, so the fields of a rules line may be set
// apart by spaces or tabs alike.
std::vector<std::string> fields_of(std::string_view line) {
  std::vector<std::string> fields;
  std::istringstream in{std::string(line)};
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// Takes a last "ratio=N" off a confusion set's words: N, `otherwise` without one, or what is
// wrong with it.
tl::expected<double, std::string> take_ratio(std::vector<std::string>& words, double otherwise) {
  if (words.empty() || !words.back().starts_with("ratio=")) return otherwise;
  // Skips the six characters of "ratio=".
  const std::string_view digits = std::string_view(words.back()).substr(6);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The digits must be used up and the value at least 1: "ratio=100x" fails the end check,
  // "ratio=0" the bound, and "ratio=-5" the parse, since an unsigned from_chars takes no sign.
  if (error != std::errc{} || end != digits.data() + digits.size() || value < 1)
    return tl::make_unexpected("a confusion set's ratio is a whole number, as ratio=100");
  // Only a valid ratio is removed, so that the rest of the list holds words alone.
  words.pop_back();
  return static_cast<double>(value);
}

}  // namespace

tl::expected<ContextRules::Element, std::string> ContextRules::parse_element(
    std::string_view text) const {
  Element element;
  // A leading '!' negates the whole element, not one alternative: "!a|b" matches anything but a
  // and b.
  if (text.starts_with('!')) {
    element.negated = true;
    text.remove_prefix(1);
  }
  for (const std::string_view part : split(text, '|')) {
    Alternative alternative;
    // Catches "a||b", a trailing '|', and a bare "!" or "{>x}", whose remaining text is empty.
    if (part.empty()) return tl::make_unexpected("an empty alternative");
    if (part == "^") {
      alternative.kind = Alternative::Kind::clause_start;
    } else if (part == "$") {
      alternative.kind = Alternative::Kind::clause_end;
    } else if (part.starts_with('@')) {
      alternative.kind = Alternative::Kind::set;
      alternative.text = part.substr(1);
      // Rules are read in file order, so a set must be defined on an earlier line; this check is
      // what lets index_rules and matches use sets_.at without a miss.
      if (!sets_.count(alternative.text))
        return tl::make_unexpected("the set @" + alternative.text + " is not defined above");
    } else if (part.starts_with('%')) {
      alternative.kind = Alternative::Kind::classes;
      // The class letters are taken as written; they are only compared with the grammar's classes
      // when matching.
      alternative.text = part.substr(1);
    } else {
      alternative.text = part;
    }
    element.alternatives.push_back(std::move(alternative));
  }
  return element;
}

// The grammar, counts and compounds readers skip malformed lines and cannot fail; only the rules
// can, and index_rules must run after every rule and set has been read.
tl::expected<ContextRules, std::string> ContextRules::parse(std::string_view rules,
                                                            std::string_view grammar,
                                                            std::string_view counts,
                                                            std::string_view compounds) {
  ContextRules result;
  result.read_compounds(compounds);
  result.read_counts(counts);
  result.read_grammar(grammar);
  if (auto read = result.read_rules(rules); !read) return tl::make_unexpected(read.error());
  result.index_rules();
  return result;
}

void ContextRules::read_compounds(std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    const auto fields = split(line, '\t');
    // Only a first field holding a space ("first second") is a compound; the key has the same form
    // that joins builds.
    if (fields[0].find(' ') == std::string_view::npos) continue;
    // The verb flag is set only when the second field is exactly "v".
    compounds_[std::string(fields[0])] = fields.size() > 1 && fields[1] == "v";
  }
}

void ContextRules::read_counts(std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    // Splitting at the last tab lets a key hold a space, as in "to be\t42", which gives
    // counts_["to be"] = 42; a repeated key keeps its last count.
    const auto tab = line.rfind('\t');
    std::uint32_t n = 0;
    // A line without a tab, or whose count does not start with digits, is skipped.
    if (tab == std::string_view::npos ||
        std::from_chars(line.data() + tab + 1, line.data() + line.size(), n).ec != std::errc{})
      continue;
    counts_[std::string(line.substr(0, tab))] = n;
  }
}

void ContextRules::read_grammar(std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    const auto fields = split(line, '\t');
    // A repeated form keeps its last line's classes and lemma.
    if (fields.size() != 3) continue;
    const std::string form(fields[0]);
    verbs_[form] = Verb{std::string(fields[1]), std::string(fields[2])};
    // Of several present forms, the regular one ("lærer", not an old plural) wins.
    if (fields[1].find('p') != std::string_view::npos) {
      auto& present = present_of_[std::string(fields[2])];
      // The first present form seen is kept unless a later one starts with the lemma: for the
      // lemma "lære", "lærer" replaces an earlier form that does not.
      if (present.empty() || form.starts_with(fields[2])) present = form;
    }
  }
}

tl::expected<void, std::string> ContextRules::read_rules(std::string_view text) {
  std::size_t number = 0;
  for (const std::string_view line : lines_of(text)) {
    // Every line is counted, blank and comment lines too, so an error names the line of the file.
    ++number;
    const auto fields = fields_of(line);
    if (fields.empty() || fields.front().starts_with('#')) continue;
    // A line starting with "@name" but without "=" as its second field is read as a rule.
    auto read = fields.front() == "~" ? read_confusion_set(fields)
                : fields.front().starts_with('@') && fields.size() > 1 && fields[1] == "="
                    ? read_set(fields)
                    : read_rule(fields, number);
    if (!read) return tl::make_unexpected("line " + std::to_string(number) + ": " + read.error());
  }
  return {};
}

tl::expected<void, std::string> ContextRules::read_confusion_set(
    const std::vector<std::string>& fields) {
  // "%verbs" pairs the forms only when it is the sole word after "~".
  if (fields.size() == 2 && fields[1] == "%verbs") {
    verb_partners_ = true;
    return {};
  }
  std::vector<std::string> words(fields.begin() + 1, fields.end());
  const auto ratio = take_ratio(words, kDefaultRatio);
  if (!ratio) return tl::make_unexpected(ratio.error());
  if (words.size() < 2)
    return tl::make_unexpected("a confusion set is \"~ word word ... [ratio=N]\" or \"~ %verbs\"");
  // Each word takes every other word as a partner; a word in several sets gathers all their
  // partners and keeps the largest of their ratios.
  for (const std::string& word : words) {
    auto& partners = partners_[word];
    for (const std::string& other : words) {
      if (other != word) partners.push_back(other);
    }
    auto& margin = ratio_[word];
    margin = std::max(margin, *ratio);
  }
  return {};
}

tl::expected<void, std::string> ContextRules::read_set(const std::vector<std::string>& fields) {
  if (fields.size() < 3) return tl::make_unexpected("a set is \"@name = word ...\"");
  // A repeated set name adds its words to the set already there.
  auto& set = sets_[fields.front().substr(1)];
  set.insert(fields.begin() + 2, fields.end());
  return {};
}

tl::expected<void, std::string> ContextRules::read_rule(const std::vector<std::string>& fields,
                                                        std::size_t line) {
  Rule rule;
  rule.line = line;
  bool has_change = false;
  // Each field is one element; the one wrapped in braces is also the change.
  for (const std::string& field : fields) {
    std::string_view text = field;
    if (text.starts_with('{') && text.ends_with('}')) {
      // With "{a>b}" the arrow is at 2, so `to` is "b" (from 3, length 4 - 2 - 2) and the element
      // text is "a".
      const auto arrow = text.rfind('>');
      if (has_change || arrow == std::string_view::npos)
        return tl::make_unexpected("a rule changes exactly one word, as {from>to}");
      rule.to = std::string(text.substr(arrow + 1, text.size() - arrow - 2));
      if (rule.to.empty() || (rule.to.starts_with('=') && rule.to != "=inf" && rule.to != "=pres"))
        return tl::make_unexpected("a change leads to a word, =inf or =pres");
      text = text.substr(1, arrow - 1);
      // The change index is the number of elements before this one, which is the position it is
      // about to take.
      rule.change = rule.elements.size();
      has_change = true;
    }
    auto element = parse_element(text);
    if (!element) return tl::make_unexpected(element.error());
    rule.elements.push_back(std::move(*element));
  }
  if (!has_change) return tl::make_unexpected("a rule changes exactly one word, as {from>to}");
  rules_.push_back(std::move(rule));
  return {};
}

void ContextRules::index_rules() {
  for (std::size_t r = 0; r < rules_.size(); ++r) {
    const Element& change = rules_[r].elements[rules_[r].change];
    // A changed element that is not negated and lists only words and sets can only be met by those
    // words; anything else (a class, ^, $, a negation) may meet any word.
    const bool listed =
        !change.negated &&
        std::all_of(change.alternatives.begin(), change.alternatives.end(), [](const auto& a) {
          return a.kind == Alternative::Kind::word || a.kind == Alternative::Kind::set;
        });
    if (!listed) {
      open_rules_.push_back(r);
      continue;
    }
    for (const Alternative& a : change.alternatives) {
      if (a.kind == Alternative::Kind::word) {
        rules_by_word_[a.text].push_back(r);
      } else {
        // sets_.at cannot miss, since parse_element rejected any set that was not yet defined.
        for (const std::string& word : sets_.at(a.text)) rules_by_word_[word].push_back(r);
      }
    }
  }
  // A word met by several rules tries them in the order of the file.
  for (auto& [word, rules] : rules_by_word_) std::sort(rules.begin(), rules.end());
}

bool ContextRules::matches(const Alternative& alternative, const std::vector<std::string>& clause,
                           std::ptrdiff_t position) const {
  // A position may lie before the clause (negative) or past its end, where only ^ and $ can match.
  const bool inside = position >= 0 && position < static_cast<std::ptrdiff_t>(clause.size());
  switch (alternative.kind) {
    case Alternative::Kind::clause_start:
      return position < 0;
    case Alternative::Kind::clause_end:
      return position >= static_cast<std::ptrdiff_t>(clause.size());
    default:
      break;
  }
  if (!inside) return false;
  const std::string& word = clause[static_cast<std::size_t>(position)];
  switch (alternative.kind) {
    case Alternative::Kind::word:
      return word == alternative.text;
    case Alternative::Kind::set:
      return sets_.at(alternative.text).count(word) > 0;
    case Alternative::Kind::classes: {
      const auto verb = verbs_.find(word);
      if (verb == verbs_.end()) return false;
      // "%ns-ptm": a noun reading and no finite one.
      const std::string_view wanted(alternative.text);
      const auto minus = wanted.find('-');
      const std::string& classes = verb->second.classes;
      // "%ns-ptm" needs one of n or s among the word's classes and none of p, t or m; a word
      // unknown to the grammar matches no class.
      return classes.find_first_of(wanted.substr(0, minus)) != std::string::npos &&
             (minus == std::string_view::npos ||
              classes.find_first_of(wanted.substr(minus + 1)) == std::string::npos);
    }
    default:
      return false;
  }
}

bool ContextRules::matches(const Element& element, const std::vector<std::string>& clause,
                           std::ptrdiff_t position) const {
  const bool any = std::any_of(element.alternatives.begin(), element.alternatives.end(),
                               [&](const Alternative& a) { return matches(a, clause, position); });
  // A negated element matches where no alternative does, which includes a position outside the
  // clause for a word, set or class alternative.
  return any != element.negated;
}

std::optional<std::string> ContextRules::target(const Rule& rule, const std::string& word) const {
  // A plain word is the target as it stands; =inf and =pres need the word to be in the grammar.
  if (!rule.to.starts_with('=')) return rule.to;
  const auto verb = verbs_.find(word);
  if (verb == verbs_.end()) return std::nullopt;
  if (rule.to == "=inf") {
    // The infinitive must itself be a form the grammar knows as one.
    const auto lemma = verbs_.find(verb->second.lemma);
    // Knowing the lemma is not enough: it has to be listed as a form with class 'i'.
    if (lemma == verbs_.end() || lemma->second.classes.find('i') == std::string::npos)
      return std::nullopt;
    return verb->second.lemma;
  }
  // A form that is already finite ("så", the past of "se") is no infinitive to mend.
  if (verb->second.classes.find_first_of("ptm") != std::string::npos) return std::nullopt;
  const auto present = present_of_.find(verb->second.lemma);
  // The present comes from present_of_, which read_grammar fills only from forms with class 'p'.
  if (present == present_of_.end()) return std::nullopt;
  return present->second;
}

std::vector<std::string> ContextRules::partners_of(const std::string& word) const {
  std::vector<std::string> partners;
  // The explicit partners are copied; with "~ %verbs" the infinitive and the present are added
  // through target on a temporary rule, and a form equal to the word is not.
  if (const auto it = partners_.find(word); it != partners_.end()) partners = it->second;
  if (!verb_partners_) return partners;
  const auto verb = verbs_.find(word);
  if (verb == verbs_.end()) return partners;
  for (const char* to : {"=inf", "=pres"}) {
    Rule rule;
    rule.to = to;
    if (auto form = target(rule, word); form && *form != word) partners.push_back(std::move(*form));
  }
  return partners;
}

double ContextRules::count(const std::string& key) const {
  const auto it = counts_.find(key);
  // An unknown key counts as zero, which the smoothing keeps away from log(0).
  return it == counts_.end() ? 0.0 : static_cast<double>(it->second);
}

// The model compares P(left, x) * P(x, right) / P(x) for the word and each partner, from corpus
// counts with a small constant added. A partner wins only by a wide margin and on enough
// evidence of its own, so that rare neighbours never tip the balance.
std::optional<std::string> ContextRules::likelier(const std::vector<std::string>& clause,
                                                  std::size_t at, ClauseEdges edges) const {
  constexpr double kSmoothing = 0.5;
  constexpr double kMinEvidence = 5.0;
  constexpr double kSideVeto = 10.0;
  const std::string& word = clause[at];
  const auto partners = partners_of(word);
  if (partners.empty()) return std::nullopt;
  // A word before punctuation or a line end has one neighbour, which says too little: "a volume
  // control too." has "control to" many times. Where a number or code stands instead ("set too
  // 0"), the sentence goes on and the one neighbour is weighed alone.
  const bool first = at == 0;
  const bool last = at + 1 >= clause.size();
  // Returns nothing at a closed edge, and for a one-word clause even when both edges are open.
  if ((first && !edges.open_start) || (last && !edges.open_end) || (first && last))
    return std::nullopt;
  const std::string* left = first ? nullptr : &clause[at - 1];
  const std::string* right = last ? nullptr : &clause[at + 1];
  struct Score {
    double log_odds = 0;
    double evidence = 0;
    // Each neighbour has been seen beside the word: one strong side alone ("åbne og redigere",
    // where "at redigere" is common) does not show the word to be wrong.
    bool both_sides = true;
  };
  auto score = [&](const std::string& x) {
    Score s;
    for (const auto& pair :
         {left ? *left + " " + x : std::string(), right ? x + " " + *right : std::string()}) {
      if (pair.empty()) continue;
      const double n = count(pair);
      s.log_odds += std::log(n + kSmoothing);
      s.evidence += n;
      s.both_sides = s.both_sides && n > 0;
    }
    // Divides by the word's own count only when both neighbours are present; with one neighbour
    // the score is that pair's count alone.
    if (left && right) s.log_odds -= std::log(count(x) + kSmoothing);
    return s;
  };
  const Score own = score(word);
  // Either neighbour alone may speak for the word so clearly that the two together cannot
  // overrule it ("gave it to many": "it to" is 25 times "it too", whatever "too many" says).
  auto one_side_vetoes = [&](const std::string& partner) {
    const auto favours_word = [&](const std::string& as_word, const std::string& as_partner) {
      // With "it to" seen 50 times and "it too" twice, 50.5 >= 10 * 2.5 = 25, so "too" is vetoed
      // whatever its right side says.
      return count(as_word) + kSmoothing >= kSideVeto * (count(as_partner) + kSmoothing);
    };
    return (left && favours_word(*left + " " + word, *left + " " + partner)) ||
           (right && favours_word(word + " " + *right, partner + " " + *right));
  };
  const std::string* best = nullptr;
  Score best_score;
  for (const std::string& partner : partners) {
    // A word is never made the same as its neighbour ("where were you" is no "where where").
    if ((left && partner == *left) || (right && partner == *right)) continue;
    if (one_side_vetoes(partner)) continue;
    const Score s = score(partner);
    // The comparison is strict, so of two partners with equal scores the one listed first stays.
    if (!best || s.log_odds > best_score.log_odds) {
      best = &partner;
      best_score = s;
    }
  }
  const auto margin = ratio_.find(word);
  // Only the word's own ratio counts; the partner's is not looked at.
  const double min_ratio = margin == ratio_.end() ? kDefaultRatio : margin->second;
  // Each test can refuse on its own. With one neighbour, a partner pair seen 40 times against the
  // word's once gives log(40.5 / 1.5) = log 27, below log 30, so nothing changes.
  if (!best || !best_score.both_sides || best_score.evidence < kMinEvidence ||
      best_score.log_odds - own.log_odds < std::log(min_ratio)) {
    return std::nullopt;
  }
  return *best;
}

bool ContextRules::applies(const Rule& rule, const std::vector<std::string>& clause,
                           std::size_t at) const {
  // Lines the rule up so that its changed element falls on `at`; start may be negative, which lets
  // ^ and negated elements look past the clause start.
  const auto start = static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(rule.change);
  for (std::size_t i = 0; i < rule.elements.size(); ++i) {
    if (!matches(rule.elements[i], clause, start + static_cast<std::ptrdiff_t>(i))) return false;
  }
  return true;
}

bool ContextRules::is_participle(const std::string& word) const {
  const auto verb = verbs_.find(word);
  if (verb == verbs_.end()) return false;
  const std::string& classes = verb->second.classes;
  // Both 'a' and 'v' must be among the word's classes.
  return classes.find('a') != std::string::npos && classes.find('v') != std::string::npos;
}

bool ContextRules::joins(const std::vector<std::string>& clause, std::size_t at) const {
  if (compounds_.empty() || at + 1 >= clause.size()) return false;
  const auto it = compounds_.find(clause[at] + " " + clause[at + 1]);
  if (it == compounds_.end()) return false;
  // A compound whose first part is not a verb always joins.
  if (!it->second) return true;
  // "skal vaske tøj" is a verb and its object; "en vaske maskine" can only be one word.
  const auto after = sets_.find("joins_after");
  // A verb-first compound joins only after a word of @joins_after in the same clause, so never at
  // the clause start or when the set is not defined.
  return at > 0 && after != sets_.end() && after->second.count(clause[at - 1]) > 0;
}

std::optional<ClauseChange> ContextRules::change(const std::vector<std::string>& clause,
                                                 std::size_t at, ClauseEdges edges) const {
  const std::string& word = clause[at];
  std::vector<std::size_t> candidates = open_rules_;
  if (const auto it = rules_by_word_.find(word); it != rules_by_word_.end()) {
    candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    // The indexed rules are merged with the open ones and sorted back into file order.
    std::sort(candidates.begin(), candidates.end());
  }
  std::optional<ClauseChange> found;
  const auto last_word = static_cast<std::ptrdiff_t>(clause.size()) - 1;
  for (const std::size_t r : candidates) {
    const Rule& rule = rules_[r];
    if (!applies(rule, clause, at)) continue;
    // A rule that changes the word into itself keeps it where it is right, whatever the others
    // say.
    if (rule.to == word) return std::nullopt;
    // After a change is found, the later rules are still checked, since a later rule that keeps
    // the word still wins.
    if (found) continue;
    auto to = target(rule, word);
    // A rule whose target cannot be formed, or equals the word, does not count and the next is
    // tried.
    if (!to || *to == word) continue;
    // The words the rule's elements stand on, within the clause (a clause edge is no word).
    const auto start = static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(rule.change);
    const auto end = start + static_cast<std::ptrdiff_t>(rule.elements.size()) - 1;
    found =
        ClauseChange{std::move(*to), static_cast<std::size_t>(std::max<std::ptrdiff_t>(start, 0)),
                     static_cast<std::size_t>(std::min(end, last_word)), r};
  }
  if (found) return found;
  auto model = likelier(clause, at, edges);
  if (!model) return std::nullopt;
  // A model change rests on the word and the neighbours inside the clause; its rank,
  // rules_.size(), puts it after every rule.
  return ClauseChange{std::move(*model), at > 0 ? at - 1 : at, std::min(at + 1, clause.size() - 1),
                      rules_.size()};
}

std::optional<std::string> ContextRules::replacement(const std::vector<std::string>& clause,
                                                     std::size_t at, ClauseEdges edges) const {
  auto found = change(clause, at, edges);
  if (!found) return std::nullopt;
  return std::move(found->to);
}

std::vector<std::optional<std::string>> ContextRules::clause_changes(
    const std::vector<std::string>& clause, const std::vector<bool>& changeable,
    const std::vector<bool>& taken, ClauseEdges edges) const {
  std::vector<std::pair<std::size_t, ClauseChange>> proposed;
  for (std::size_t at = 0; at < clause.size(); ++at) {
    // A word that may not change, or was already taken by a join, proposes nothing.
    if (!changeable[at] || taken[at]) continue;
    if (auto c = change(clause, at, edges)) proposed.emplace_back(at, std::move(*c));
  }
  // The sort is stable, so changes of equal rank, such as every model change, keep their order in
  // the clause.
  std::stable_sort(proposed.begin(), proposed.end(),
                   [](const auto& a, const auto& b) { return a.second.rank < b.second.rank; });
  std::vector<std::optional<std::string>> made(clause.size());
  std::vector<std::pair<std::size_t, const ClauseChange*>> kept;
  const auto rests_on = [](const ClauseChange& c, std::size_t word) {
    return c.first <= word && word <= c.last;
  };
  for (const auto& [at, c] : proposed) {
    bool free = true;
    // A change whose span covers a taken word is dropped.
    for (std::size_t w = c.first; w <= c.last && free; ++w) free = !taken[w];
    for (const auto& [other_at, other] : kept) {
      if (!free) break;
      // Two changes clash when either one's span holds the other's word: with one kept at 2
      // resting on 1..2, a proposal at 1 resting on 0..2 holds word 2 and is dropped.
      free = !rests_on(c, other_at) && !rests_on(*other, at);
    }
    if (!free) continue;
    // The pointer stays valid because proposed is no longer changed after the sort.
    kept.emplace_back(at, &c);
    made[at] = c.to;
  }
  return made;
}

}  // namespace tavro::service
