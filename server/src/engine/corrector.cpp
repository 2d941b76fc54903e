#include "corrector.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <exception>
#include <latch>
#include <numeric>

#include <boost/asio/post.hpp>

#include "case_pattern.h"
#include "latin1_text.h"
#include "tokeniser.h"
#include "unlisted_form.h"

namespace tavro::service {
namespace {

// A text in capitals throughout ("PLEASE FIX THIS SENTANCE"): its upper-case words are ordinary
// words, not acronyms.
bool is_shouting(std::string_view text, const std::vector<Token>& tokens) {
  int upper_words = 0;
  for (const Token& t : tokens) {
    if (t.kind != Token::Kind::word) continue;
    const auto latin1 = to_latin1(text.substr(t.begin, t.size));
    if (!latin1 || latin1->size() < 2) continue;
    if (case_pattern_of(*latin1) != CasePattern::upper) return false;
    ++upper_words;
  }
  return upper_words >= 3;
}

constexpr std::size_t kContextCodes = 64;

// The context as a number below kContextCodes, for keys.
std::size_t context_code(const WordContext& context) {
  return (context.sentence_start ? 1U : 0U) + (context.shouting ? 2U : 0U) +
         (context.before_full_stop ? 4U : 0U) + (context.quoted ? 8U : 0U) +
         (context.opens_hyphenated ? 16U : 0U) + (context.technical ? 32U : 0U);
}

// Text between words that is code: a path, markup, a variable, an option ("--fix-broken") or a
// reference to a manual page or a function ("gitk(1)", "main()").
bool holds_code(std::string_view other) {
  if (other.find_first_of("/\\_=<>{}|~^$#@`") != std::string_view::npos) return true;
  for (std::size_t at = other.find("--"); at != std::string_view::npos;
       at = other.find("--", at + 1)) {
    // The option's name is the next word when the dashes end the text between words.
    if (at + 2 == other.size() || std::isalpha(static_cast<unsigned char>(other[at + 2])) != 0)
      return true;
  }
  for (std::size_t at = other.find('('); at != std::string_view::npos;
       at = other.find('(', at + 1)) {
    std::size_t end = at + 1;
    while (end < other.size() && std::isdigit(static_cast<unsigned char>(other[end])) != 0) ++end;
    if (end < other.size() && other[end] == ')' && at > 0 &&
        std::isalnum(static_cast<unsigned char>(other[at - 1])) != 0)
      return true;
  }
  return false;
}

// For each token, whether its sentence holds code.
std::vector<bool> technical_sentences(std::string_view text, const std::vector<Token>& tokens) {
  std::vector<bool> technical(tokens.size(), false);
  std::size_t start = 0;
  bool code = false;
  auto close = [&](std::size_t end) {
    std::fill(technical.begin() + static_cast<std::ptrdiff_t>(start),
              technical.begin() + static_cast<std::ptrdiff_t>(end), code);
    start = end;
    code = false;
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::Kind::word) {
      if (t.sentence_start && i > 0) close(i);
    } else if (holds_code(text.substr(t.begin, t.size))) {
      code = true;
    }
  }
  close(tokens.size());
  return technical;
}

// Straight, typographic and angle quotation marks (UTF-8).
constexpr std::array<std::string_view, 10> kQuotes{
    "\"", "'", "`", "\u201C", "\u201D", "\u201E", "\u2018", "\u2019", "\u00AB", "\u00BB"};

bool quoted_alone(std::string_view text, std::size_t begin, std::size_t end) {
  const std::string_view before = text.substr(0, begin);
  const std::string_view after = text.substr(end);
  auto opens = [&](std::string_view q) { return before.ends_with(q); };
  auto closes = [&](std::string_view q) { return after.starts_with(q); };
  return std::any_of(kQuotes.begin(), kQuotes.end(), opens) &&
         std::any_of(kQuotes.begin(), kQuotes.end(), closes);
}

bool opens_hyphenated(std::string_view text, std::size_t end) {
  if (end + 1 >= text.size() || text[end] != '-') return false;
  const auto next = static_cast<unsigned char>(text[end + 1]);
  return std::isalpha(next) != 0 || next >= 0x80;
}

// Where `token` stands in `text`, as far as its correction depends on it.
WordContext context_of(std::string_view text, const Token& token, bool shouting, bool technical) {
  const std::size_t end = token.begin + token.size;
  return WordContext{token.sentence_start,
                     shouting,
                     end < text.size() && text[end] == '.',
                     quoted_alone(text, token.begin, end),
                     opens_hyphenated(text, end),
                     technical};
}

bool has_capital(std::string_view form) {
  return std::any_of(form.begin(), form.end(),
                     [](char c) { return is_upper_latin1(static_cast<unsigned char>(c)); });
}

// Only spaces and tabs between two words keep them in one clause; a hyphen joins the parts of a
// compound, which stay as they are but still stand between their neighbours.
enum class Gap { same_clause, hyphen, clause_break };

Gap gap_of(std::string_view other) {
  if (other == "-") return Gap::hyphen;
  const bool blank =
      std::all_of(other.begin(), other.end(), [](char c) { return c == ' ' || c == '\t'; });
  return blank ? Gap::same_clause : Gap::clause_break;
}

// A break that a number, code or a quotation makes ("set too 0", "use ^C too stop"), where the
// sentence goes on, as against punctuation or a line end: looked at on the side that touches the
// clause before it (`side_before`) or the clause after it.
bool leaves_open(std::string_view gap, bool side_before) {
  const auto first = gap.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const std::string_view text = gap.substr(first, gap.find_last_not_of(" \t") + 1 - first);
  const auto near = [&](std::string_view q) {
    return side_before ? text.starts_with(q) : text.ends_with(q);
  };
  if (std::any_of(kQuotes.begin(), kQuotes.end(), near)) return true;
  const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  const char c = side_before ? text.front() : text.back();
  if (alnum(c) || c == '^') return true;
  // "-1", not a dash between two clauses.
  return side_before && c == '-' && text.size() > 1 && alnum(text[1]);
}

// A word no rule matches, standing for what a rule must not see through (a hyphen, a word that is
// not Latin-1).
constexpr std::string_view kOpaque = "-";

// The Latin-1 form of a word with a typographic apostrophe made straight, as the rules write it.
std::optional<std::string> rule_latin1(std::string_view utf8_word) {
  std::string word(utf8_word);
  for (auto at = word.find("\u2019"); at != std::string::npos; at = word.find("\u2019"))
    word.replace(at, 3, "'");
  return to_latin1(word);
}

// A word may be changed for its context when it is in lower case, capitalised where a sentence
// opens, or in capitals in a text in capitals; names, acronyms and the parts of a hyphenated
// compound stay.
bool may_change(const Token& token, const std::string& latin1, bool shouting, bool by_hyphen) {
  if (by_hyphen) return false;
  switch (case_pattern_of(latin1)) {
    case CasePattern::lower:
      return true;
    case CasePattern::capitalised:
      return token.sentence_start;
    case CasePattern::upper:
      return shouting;
    case CasePattern::mixed:
      return false;
  }
  return false;
}

}  // namespace

std::vector<std::optional<std::string>> context_corrections(
    const ContextRules& rules, const std::vector<Token>& tokens,
    const std::vector<std::string_view>& pieces, bool shouting) {
  std::vector<std::optional<std::string>> changes(tokens.size());
  if (rules.empty()) return changes;
  std::vector<std::string> clause;
  std::vector<std::size_t> token_of;  // SIZE_MAX for the stand-in of a hyphen
  std::vector<bool> changeable;
  // A compound written apart becomes its first word written together with the second, in the
  // first word's casing; the space and the second word go.
  auto join = [&](std::size_t w) {
    const std::size_t first = token_of[w];
    const std::size_t second = token_of[w + 1];
    const auto latin1 = rule_latin1(pieces[first]);
    const auto joined = to_latin1(clause[w] + clause[w + 1]);
    if (!latin1 || !joined) return false;
    changes[first] = from_latin1(apply_case_pattern(case_pattern_of(*latin1), *joined));
    for (std::size_t t = first + 1; t <= second; ++t) changes[t] = std::string();
    return true;
  };
  ClauseEdges edges;
  auto finish_clause = [&] {
    // A compound written apart is joined first; its two words take no other change.
    std::vector<bool> joined(clause.size(), false);
    for (std::size_t w = 0; w + 1 < clause.size(); ++w) {
      if (changeable[w] && changeable[w + 1] && rules.joins(clause, w) && join(w)) {
        joined[w] = joined[w + 1] = true;
        ++w;
      }
    }
    const auto made = rules.clause_changes(clause, changeable, joined, edges);
    for (std::size_t w = 0; w < clause.size(); ++w) {
      if (!made[w]) continue;
      const auto latin1 = rule_latin1(pieces[token_of[w]]);
      const auto target = to_latin1(*made[w]);
      if (!latin1 || !target) continue;
      changes[token_of[w]] = from_latin1(apply_case_pattern(case_pattern_of(*latin1), *target));
    }
    clause.clear();
    token_of.clear();
    changeable.clear();
  };
  bool after_hyphen = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Token::Kind::word) {
      const Gap gap = gap_of(pieces[i]);
      if (gap == Gap::clause_break) {
        edges.open_end = leaves_open(pieces[i], true);
        finish_clause();
        edges.open_start = leaves_open(pieces[i], false);
      }
      if (gap == Gap::hyphen) {
        if (!changeable.empty()) changeable.back() = false;
        clause.emplace_back(kOpaque);
        token_of.push_back(SIZE_MAX);
        changeable.push_back(false);
      }
      after_hyphen = gap == Gap::hyphen;
      continue;
    }
    const auto latin1 = rule_latin1(pieces[i]);
    clause.push_back(latin1 ? from_latin1(lower_latin1(*latin1)) : std::string(kOpaque));
    token_of.push_back(i);
    changeable.push_back(latin1 && may_change(tokens[i], *latin1, shouting, after_hyphen));
    after_hyphen = false;
  }
  edges.open_end = false;
  finish_clause();
  return changes;
}

// Hunspell knows the word in another case ("ok" for "OK", "danmark" for "Danmark" is not
// included: only the upper-case and the capitalised forms count), or with its full stop.
static bool known_in_any_form(const LanguageEngine& engine, std::string_view utf8_word,
                              const std::string& latin1, const WordContext& context) {
  const std::string word(utf8_word);
  if (engine.is_known(word)) return true;
  if (context.before_full_stop && engine.is_known(word + ".")) return true;
  const std::string lower = lower_latin1(latin1);
  return engine.is_known(from_latin1(apply_case_pattern(CasePattern::upper, lower)));
}

// A capitalised word that opens a sentence may still be a name: it is corrected only when the
// misspelling is close.
static constexpr double kSentenceStartMaxEdit = 1.0;
// Unknown short words are mostly abbreviations ("udf", "rte"): only a swap or a doubled letter
// away from a word are they taken for misspellings ("teh", "adn").
static constexpr double kShortWordMaxEdit = 0.65;
static constexpr double kMediumWordMaxEdit = 1.6;

// A word without a vowel is an abbreviation or a code ("hj", "dpkg", "rgb"), not a misspelling.
static bool has_vowel(std::string_view lower) {
  return lower.find_first_of("aeiouy\xE6\xF8\xE5\xE9\xF6\xE4\xFC") != std::string_view::npos;
}

// The largest edit cost at which the word is still taken for a misspelling.
static std::optional<double> max_edit_for(const std::string& lower, CasePattern pattern) {
  double limit = 1e9;
  if (lower.size() <= 3)
    limit = kShortWordMaxEdit;
  else if (lower.size() <= 5)
    limit = kMediumWordMaxEdit;
  if (pattern == CasePattern::capitalised) limit = std::min(limit, kSentenceStartMaxEdit);
  if (limit >= 1e9) return std::nullopt;
  return limit;
}

// An English term used this often in the English corpus ("sudo", "proxied") is left in Danish
// text, where it stands untranslated.
static constexpr std::uint32_t kForeignTermUses = 10;

// How many times more common than an unknown word its best candidate must be for the word's own
// uses in the corpus to count as slips rather than as a term of their own.
static constexpr double kTermRatio = 200.0;

// The corpus uses the unknown word as a term ("sudo", "codec", "systemd"): it is left as
// written, unless the word it is near is so much more common that its uses are slips.
static bool is_established_term(const LanguageEngine& engine, std::string_view lower,
                                const std::string& lower_best) {
  const std::uint32_t uses = engine.term_count(lower);
  if (uses == 0) return false;
  const auto id = engine.words().find(lower_best);
  const double best_uses = id ? engine.words().count(*id) : 0;
  return static_cast<double>(uses) * kTermRatio >= best_uses;
}

std::optional<std::string> correct_word(const LanguageEngine& engine, std::string_view utf8_word,
                                        const WordContext& context, const LanguageEngine* foreign) {
  if (context.quoted) return std::nullopt;
  if (context.opens_hyphenated && engine.language() == Language::danish) return std::nullopt;
  const auto latin1 = to_latin1(utf8_word);
  if (!latin1 || latin1->size() < 2) return std::nullopt;
  // No dictionary word comes near this length, and looking for candidates costs more with every
  // letter: a longer word is kept as written, so that one word cannot hold up the service.
  if (latin1->size() > kLongestCorrectableWord) return std::nullopt;
  const CasePattern pattern = case_pattern_of(*latin1);
  if (pattern == CasePattern::mixed) return std::nullopt;
  if (pattern == CasePattern::upper && !context.shouting) return std::nullopt;
  // A capitalised word inside a sentence is a name: it is corrected only into a name the
  // dictionary knows ("Febuary", "Carribean"), never into an ordinary word.
  const bool name = pattern == CasePattern::capitalised && !context.sentence_start;
  const std::string lower = lower_latin1(*latin1);
  if (!has_vowel(lower)) return std::nullopt;
  if (context.technical && pattern == CasePattern::lower && lower.size() <= kLongestTechnicalName)
    return std::nullopt;
  // Only plain letters and apostrophes: a soft hyphen inside marks a word to leave alone.
  if (!std::all_of(lower.begin(), lower.end(), [](char c) {
        return c == '\'' || is_latin1_letter(static_cast<unsigned char>(c));
      })) {
    return std::nullopt;
  }
  if (known_in_any_form(engine, utf8_word, *latin1, context)) return std::nullopt;
  // Danish text carries English terms; any text carries names, and the other dictionary knows
  // many that this one lacks ("Anders" in English text).
  const bool ask_foreign =
      foreign && lower.size() >= 3 &&
      (engine.language() == Language::danish || pattern == CasePattern::capitalised);
  if (ask_foreign && (known_in_any_form(*foreign, utf8_word, *latin1, context) ||
                      foreign->term_count(lower) >= kForeignTermUses)) {
    return std::nullopt;
  }
  if (is_regular_form(engine, lower)) return std::nullopt;
  const auto best = engine.best_candidate(lower, max_edit_for(lower, pattern));
  if (!best || (name && !has_capital(*best))) return std::nullopt;
  const std::string lower_best = lower_latin1(*best);
  if (is_likely_term(engine, lower, lower_best) || is_established_term(engine, lower, lower_best)) {
    return std::nullopt;
  }
  std::string replacement;
  if (has_capital(*best)) {
    replacement =
        pattern == CasePattern::upper ? apply_case_pattern(pattern, lower_latin1(*best)) : *best;
  } else {
    replacement = apply_case_pattern(pattern, *best);
  }
  if (replacement == *latin1) return std::nullopt;
  return from_latin1(replacement);
}

Corrector::Corrector(std::unique_ptr<LanguageEngine> danish,
                     std::unique_ptr<LanguageEngine> english, CorrectorOptions options)
    : danish_(std::move(danish)), english_(std::move(english)), options_(options) {
  if (options_.text_threads > 1) {
    helpers_ = std::make_unique<boost::asio::thread_pool>(options_.text_threads - 1);
  }
}

Corrector::~Corrector() {
  if (helpers_) helpers_->join();
}

Corrector::WordCache::Shard& Corrector::WordCache::shard(const std::string& key) const {
  return shards_[std::hash<std::string>{}(key) % kShards];
}

std::optional<std::optional<std::string>> Corrector::WordCache::find(const std::string& key) const {
  Shard& s = shard(key);
  const std::lock_guard lock(s.mutex);
  const auto it = s.entries.find(key);
  if (it == s.entries.end()) return std::nullopt;
  return it->second;
}

void Corrector::WordCache::store(const std::string& key,
                                 const std::optional<std::string>& value) const {
  Shard& s = shard(key);
  const std::lock_guard lock(s.mutex);
  // A full shard starts over: cheaper than tracking recency, and the common words return soon.
  if (s.entries.size() >= kEntriesPerShard) s.entries.clear();
  s.entries.emplace(key, value);
}

std::optional<std::string> Corrector::corrected_word(Language language, std::string_view word,
                                                     const WordContext& context) const {
  const LanguageEngine& eng = engine(language);
  const LanguageEngine* foreign = language == Language::danish ? english_.get() : danish_.get();
  if (!options_.cache_words) return correct_word(eng, word, context, foreign);
  std::string key;
  key.reserve(word.size() + 4);
  key += language_code(language);
  key += static_cast<char>('0' + context_code(context));
  key += word;
  if (auto hit = cache_.find(key)) return *hit;
  auto result = correct_word(eng, word, context, foreign);
  cache_.store(key, result);
  return result;
}

const LanguageEngine& Corrector::engine(Language language) const {
  return language == Language::danish ? *danish_ : *english_;
}

// Below this many distinct words a text is quicker to decide alone than to hand out.
static constexpr std::size_t kWordsWorthSharing = 48;

void Corrector::decide(Language language, std::vector<WordDecision>& decisions,
                       Deadline deadline) const {
  const std::size_t shares =
      helpers_ && decisions.size() >= kWordsWorthSharing ? options_.text_threads : 1;
  // Long words cost the most (compounds above all), so they are handed out first and each thread
  // takes the next word when it is free: no thread is left with the last long word alone.
  std::vector<std::size_t> order(decisions.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (shares > 1) {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return decisions[a].word.size() > decisions[b].word.size();
    });
  }
  std::atomic<std::size_t> next{0};
  auto take_words = [&] {
    for (std::size_t n = next++; n < order.size(); n = next++) {
      // Past the budget the words left stay undecided, and each share ends after its current word.
      if (deadline != Deadline::max() && std::chrono::steady_clock::now() >= deadline) break;
      WordDecision& d = decisions[order[n]];
      d.correction = corrected_word(language, d.word, d.context);
    }
  };
  std::latch done(static_cast<std::ptrdiff_t>(shares - 1));
  std::vector<std::exception_ptr> failures(shares);
  for (std::size_t share = 1; share < shares; ++share) {
    boost::asio::post(*helpers_, [&, share] {
      try {
        take_words();
      } catch (...) {
        failures[share] = std::current_exception();
      }
      done.count_down();
    });
  }
  take_words();
  done.wait();
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

std::string Corrector::correct(Language language, std::string_view text, Deadline deadline) const {
  const std::vector<Token> tokens = tokenise(text);
  const bool shouting = is_shouting(text, tokens);
  const std::vector<bool> technical = technical_sentences(text, tokens);
  // Each distinct word in each context is decided once per text.
  std::vector<WordDecision> decisions;
  std::vector<std::size_t> decision_of(tokens.size(), SIZE_MAX);
  std::unordered_map<std::string_view, std::array<std::size_t, kContextCodes>> seen;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind != Token::Kind::word) continue;
    const WordContext context = context_of(text, t, shouting, technical[i]);
    const std::string_view word = text.substr(t.begin, t.size);
    auto [entry, fresh] = seen.try_emplace(word);
    if (fresh) entry->second.fill(SIZE_MAX);
    const std::size_t slot = context_code(context);
    if (entry->second[slot] == SIZE_MAX) {
      entry->second[slot] = decisions.size();
      decisions.push_back({word, context, std::nullopt});
    }
    decision_of[i] = entry->second[slot];
  }
  decide(language, decisions, deadline);
  std::vector<std::string_view> pieces(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::optional<std::string>* correction =
        decision_of[i] != SIZE_MAX ? &decisions[decision_of[i]].correction : nullptr;
    pieces[i] = correction && *correction ? std::string_view(**correction)
                                          : text.substr(tokens[i].begin, tokens[i].size);
  }
  // Out of budget, the context rules are skipped too: what comes back is what was decided in time.
  const bool in_time = deadline == Deadline::max() || std::chrono::steady_clock::now() < deadline;
  const auto in_context =
      in_time ? context_corrections(engine(language).context_rules(), tokens, pieces, shouting)
              : std::vector<std::optional<std::string>>(tokens.size());
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    out += in_context[i] ? std::string_view(*in_context[i]) : pieces[i];
  }
  return out;
}

}  // namespace tavro::service
