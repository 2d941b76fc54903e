#include "corrector.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <latch>
#include <numeric>

#include <boost/asio/post.hpp>

#include "case_pattern.h"
#include "context_corrections.h"
#include "latin1_text.h"
#include "tokeniser.h"
#include "unlisted_form.h"

namespace tavro::service {
namespace {

bool has_capital(std::string_view form) {
  return std::any_of(form.begin(), form.end(),
                     [](char c) { return is_upper_latin1(static_cast<unsigned char>(c)); });
}

// Hunspell knows the word in another case ("ok" for "OK", "danmark" for "Danmark" is not
// included: only the upper-case and the capitalised forms count), or with its full stop.
bool known_in_any_form(const LanguageEngine& engine, std::string_view utf8_word,
                       const std::string& latin1, const WordContext& context) {
  const std::string word(utf8_word);
  if (engine.is_known(word)) return true;
  if (context.before_full_stop && engine.is_known(word + ".")) return true;
  const std::string lower = lower_latin1(latin1);
  return engine.is_known(from_latin1(apply_case_pattern(CasePattern::upper, lower)));
}

// known_in_any_form() as far as the word list answers it, without asking Hunspell.
bool listed_in_any_form(const LanguageEngine& engine, std::string_view utf8_word,
                        const std::string& latin1, const WordContext& context) {
  if (engine.is_listed(utf8_word)) return true;
  if (context.before_full_stop && engine.is_listed(std::string(utf8_word) + ".")) return true;
  const std::string lower = lower_latin1(latin1);
  return engine.is_listed(from_latin1(apply_case_pattern(CasePattern::upper, lower)));
}

// A capitalised word that opens a sentence may still be a name: it is corrected only when the
// misspelling is close.
constexpr double kSentenceStartMaxEdit = 1.0;
// Unknown short words are mostly abbreviations ("udf", "rte"): only a swap or a doubled letter
// away from a word are they taken for misspellings ("teh", "adn").
constexpr double kShortWordMaxEdit = 0.65;
constexpr double kMediumWordMaxEdit = 1.6;

// A word without a vowel is an abbreviation or a code ("hj", "dpkg", "rgb"), not a misspelling.
bool has_vowel(std::string_view lower) {
  return lower.find_first_of("aeiouy\xE6\xF8\xE5\xE9\xF6\xE4\xFC") != std::string_view::npos;
}

// The largest edit cost at which the word is still taken for a misspelling.
// Nothing for a long word in lower case: the ranking's own bound holds.
std::optional<double> max_edit_for(const std::string& lower, CasePattern pattern) {
  std::optional<double> limit;
  if (lower.size() <= 3)
    limit = kShortWordMaxEdit;
  else if (lower.size() <= 5)
    limit = kMediumWordMaxEdit;
  if (pattern == CasePattern::capitalised)
    limit = std::min(limit.value_or(kSentenceStartMaxEdit), kSentenceStartMaxEdit);
  return limit;
}

// An English term used this often in the English corpus ("sudo", "proxied") is left in Danish
// text, where it stands untranslated.
constexpr std::uint32_t kForeignTermUses = 10;

// How many times more common than an unknown word its best candidate must be for the word's own
// uses in the corpus to count as slips rather than as a term of their own.
constexpr double kTermRatio = 200.0;

// The corpus uses the unknown word as a term ("sudo", "codec", "systemd"): it is left as
// written, unless the word it is near is so much more common that its uses are slips.
bool is_established_term(const LanguageEngine& engine, std::string_view lower,
                         const std::string& lower_best) {
  const std::uint32_t uses = engine.term_count(lower);
  if (uses == 0) return false;
  const auto id = engine.words().find(lower_best);
  const double best_uses = id ? engine.words().count(*id) : 0;
  return static_cast<double>(uses) * kTermRatio >= best_uses;
}

// Below this many distinct words a text is quicker to decide alone than to hand out.
constexpr std::size_t kWordsWorthSharing = 48;

}  // namespace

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
  if (listed_in_any_form(engine, utf8_word, *latin1, context)) return std::nullopt;
  // Every test below only keeps the word, so their order changes no answer: a word with no
  // candidate is kept whatever Hunspell says, and Hunspell takes up to milliseconds to accept a
  // long compound that it does not list, so the candidates are looked for first.
  const auto best = engine.best_candidate(lower, max_edit_for(lower, pattern));
  if (!best || (name && !has_capital(*best))) return std::nullopt;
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

Corrector::CachedDecision Corrector::WordCache::find(const std::string& key) const {
  Shard& s = shard(key);
  const std::lock_guard lock(s.mutex);
  const auto it = s.entries.find(key);
  if (it == s.entries.end()) return {};
  return {true, it->second};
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
  if (auto hit = cache_.find(key); hit.found) return hit.correction;
  auto result = correct_word(eng, word, context, foreign);
  cache_.store(key, result);
  return result;
}

const LanguageEngine& Corrector::engine(Language language) const {
  return language == Language::danish ? *danish_ : *english_;
}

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
  const std::vector<WordContext> contexts = word_contexts(text, tokens, shouting);
  // Each distinct word in each context is decided once per text.
  std::vector<WordDecision> decisions;
  std::vector<std::size_t> decision_of(tokens.size(), SIZE_MAX);
  std::unordered_map<std::string_view, std::array<std::size_t, kContextCodes>> seen;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind != Token::Kind::word) continue;
    const WordContext& context = contexts[i];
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
