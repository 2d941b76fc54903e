/*
 * Loads everything one language needs and answers spelling questions with it. load reads the
 * dictionary check, word list, frequency list, terms, context rules and ranking weights in turn
 * and stops at the first failure. It then builds the word index and reads the replacement table
 * from the Hunspell .aff file. A word is known when the list or Hunspell accepts it. For an
 * unknown word, candidates gathers forms near in spelling, in sound and by the replacement table;
 * score prices each one, and rank and best_candidate keep the cheapest. set_weights rebuilds the
 * edit model, because that model is built from the weights.
 */
#include "language_engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>

#include "case_pattern.h"
#include "compressed_file.h"
#include "latin1_text.h"
#include "phonetic_key.h"

namespace tavro::service {
namespace {

// Lines that are empty or not Latin-1 are dropped. A list left with no words is an error rather
// than an empty engine.
tl::expected<std::vector<std::string>, std::string> read_word_list(const std::string& path) {
  const auto text = read_gzip_file(path);
  if (!text) return tl::make_unexpected(text.error());
  std::vector<std::string> words;
  for (const std::string_view line : lines_of(*text)) {
    if (auto latin1 = to_latin1(line); latin1 && !latin1->empty())
      words.push_back(std::move(*latin1));
  }
  if (words.empty()) return tl::make_unexpected("the word list " + path + " is empty");
  return words;
}

// "<word>\t<count>" lines.
tl::expected<std::unordered_map<std::string, std::uint32_t>, std::string> read_counts(
    const std::string& path) {
  const auto text = read_gzip_file(path);
  if (!text) return tl::make_unexpected(text.error());
  std::unordered_map<std::string, std::uint32_t> counts;
  for (const std::string_view line : lines_of(*text)) {
    const auto tab = line.find('\t');
    // Lines without a tab are skipped, as are lines whose word is not Latin-1 or whose count fails
    // from_chars (empty or out of range). Only the error code is checked, so "12x" counts as 12.
    if (tab == std::string_view::npos) continue;
    auto word = to_latin1(line.substr(0, tab));
    std::uint32_t count = 0;
    const auto digits = line.substr(tab + 1);
    if (!word ||
        std::from_chars(digits.data(), digits.data() + digits.size(), count).ec != std::errc{})
      continue;
    // Counts are keyed by the lower-case form, so "Danmark\t3" and "danmark\t4" add up to 7 under
    // "danmark".
    counts[lower_latin1(*word)] += count;
  }
  return counts;
}

// "<stem>.rules" with the verb forms of "<stem>.grammar.gz", the counts of "<stem>.bigrams.gz" and
// the compounds of "<stem>.compounds.gz" where the language has them.
tl::expected<ContextRules, std::string> read_context_rules(const std::string& stem) {
  // The rules file itself is required; only the three gzip files after it may be absent.
  std::ifstream in(stem + ".rules");
  if (!in) return tl::make_unexpected("cannot read the rules " + stem + ".rules");
  const std::string rules((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The verb forms, the counts and the compounds are optional: a language may have none.
  std::string optional[3];
  const char* suffixes[3] = {".grammar.gz", ".bigrams.gz", ".compounds.gz"};
  for (int i = 0; i < 3; ++i) {
    // A missing optional file leaves its text empty, but a file that exists and fails to
    // decompress fails the whole load.
    if (!std::ifstream(stem + suffixes[i])) continue;
    auto text = read_gzip_file(stem + suffixes[i]);
    if (!text) return tl::make_unexpected(text.error());
    optional[i] = std::move(*text);
  }
  // The order of the optional texts follows suffixes: verb forms, then bigram counts, then
  // compounds.
  auto parsed = ContextRules::parse(rules, optional[0], optional[1], optional[2]);
  if (!parsed) return tl::make_unexpected(stem + ".rules, " + parsed.error());
  return parsed;
}

tl::expected<RankingWeights, std::string> read_ranking_weights(const std::string& path) {
  std::ifstream in(path);
  if (!in) return tl::make_unexpected("cannot read the ranking weights " + path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto weights = parse_ranking_weights(text);
  if (!weights) return tl::make_unexpected(path + ", " + weights.error());
  return weights;
}

// The replacement table ("REP <from> <to>") of a Hunspell .aff file; entries that make two words
// ("_"), that are not Latin-1 or that write a letter as it was written before ("aa" for "å") are
// left out.
template <typename Replacement>
std::vector<Replacement> read_replacements(const std::string& aff_path) {
  // An unreadable file gives an empty text and an empty table rather than an error; load has
  // already checked that the .aff file opens.
  std::ifstream in(aff_path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Replacement> table;
  for (const std::string_view line : lines_of(text)) {
    if (!line.starts_with("REP ")) continue;
    std::istringstream fields{std::string(line)};
    std::string keyword, from, to;
    // Lines with fewer than three fields are skipped, as are lines whose target starts with '#'.
    if (!(fields >> keyword >> from >> to) || to.starts_with('#')) continue;
    Replacement r;
    r.at_start = from.starts_with('^');
    r.at_end = from.ends_with('$');
    // The anchors are stripped from the source and kept as flags: "^ph" becomes from "ph" with
    // at_start set.
    from = from.substr(r.at_start ? 1 : 0);
    if (r.at_end) from.pop_back();
    // Anchors on the target are removed and have no further meaning.
    if (to.starts_with('^')) to.erase(0, 1);
    if (to.ends_with('$')) to.pop_back();
    const auto from_latin1 = to_latin1(from);
    const auto to_latin = to_latin1(to);
    // This emptiness check runs after the anchors are gone, so a source of just "^" is skipped. A
    // target containing '_' would stand for two words.
    if (from.empty() || to.find('_') != std::string::npos || !from_latin1 || !to_latin) continue;
    r.from = lower_latin1(*from_latin1);
    r.to = lower_latin1(*to_latin);
    // "aa" for "å", "oe" for "ø": the old spelling that names keep ("Knudsgaard"), no slip.
    const bool transliteration = r.to.size() == 1 && static_cast<unsigned char>(r.to[0]) >= 0x80;
    if (transliteration) continue;
    table.push_back(std::move(r));
  }
  return table;
}

// True when any byte is an upper-case Latin-1 letter. score uses this to treat the form as a name.
bool has_capital(std::string_view form) {
  return std::any_of(form.begin(), form.end(),
                     [](char c) { return is_upper_latin1(static_cast<unsigned char>(c)); });
}

}  // namespace

// The error names the first file that cannot be read or parsed. The Hunspell pair is only checked
// for presence here, because the pool in the constructor loads it.
tl::expected<std::unique_ptr<LanguageEngine>, std::string> LanguageEngine::load(
    Language language, const EngineFiles& files) {
  const std::string code(language_code(language));
  const std::string stem = files.dictionaries() + "/" + std::string(dictionary_name(language));
  if (!std::ifstream(stem + ".dic") || !std::ifstream(stem + ".aff")) {
    return tl::make_unexpected("cannot read the Hunspell dictionary " + stem + ".dic/.aff");
  }
  auto words = read_word_list(files.data_dir + "/" + code + ".words.gz");
  if (!words) return tl::make_unexpected(words.error());
  const auto counts = read_counts(files.data_dir + "/" + code + ".freq.gz");
  if (!counts) return tl::make_unexpected(counts.error());
  auto terms = read_counts(files.data_dir + "/" + code + ".terms.gz");
  if (!terms) return tl::make_unexpected(terms.error());
  auto rules = read_context_rules(files.data_dir + "/" + code);
  if (!rules) return tl::make_unexpected(rules.error());
  const auto weights = read_ranking_weights(files.data_dir + "/" + code + ".ranking");
  if (!weights) return tl::make_unexpected(weights.error());
  WordIndex index(language, std::move(*words), *counts);
  auto replacements = read_replacements<Replacement>(stem + ".aff");
  // The constructor is private, so std::make_unique cannot reach it and plain new is used.
  return std::unique_ptr<LanguageEngine>(new LanguageEngine(language, files, std::move(index),
                                                            std::move(*rules), std::move(*terms),
                                                            *weights, std::move(replacements)));
}

// edits_ is built from the member weights_, not the parameter. This works because weights_ is
// declared before edits_ and is therefore already set.
LanguageEngine::LanguageEngine(Language language, const EngineFiles& files, WordIndex index,
                               ContextRules rules,
                               std::unordered_map<std::string, std::uint32_t> terms,
                               RankingWeights weights, std::vector<Replacement> replacements)
    : language_(language),
      hunspell_(files.dictionaries() + "/" + std::string(dictionary_name(language)),
                files.hunspell_objects),
      index_(std::move(index)),
      rules_(std::move(rules)),
      terms_(std::move(terms)),
      weights_(weights),
      edits_(language, weights_.edits),
      replacements_(std::move(replacements)) {}

// The word list holds only forms that Hunspell accepts, and Hunspell accepts a lower-case form
// also capitalised or in capitals, and a capitalised form also in capitals. Looking the word up
// there first spares Hunspell's affix and compound analysis, which costs tens of microseconds a
// word in Danish; a word the list lacks may still be an inflection or a compound, so Hunspell
// decides those.
bool LanguageEngine::is_known(const std::string& utf8_word) const {
  // The list is tried first and Hunspell is called only when the list gives no answer.
  return is_listed(utf8_word) || hunspell_.spell(utf8_word);
}

bool LanguageEngine::is_listed(std::string_view utf8_word) const {
  const auto latin1 = to_latin1(utf8_word);
  // Empty or non-Latin-1 input is not listed; false then leaves the decision to Hunspell.
  if (!latin1 || latin1->empty()) return false;
  // The index is looked up by the lower-case form, and its stored form decides which
  // capitalisations pass.
  const auto id = index_.find(lower_latin1(*latin1));
  if (!id) return false;
  const std::string_view form = index_.form(*id);
  if (*latin1 == form) return true;
  const CasePattern pattern = case_pattern_of(*latin1);
  const CasePattern form_pattern = case_pattern_of(form);
  // With a stored "bil", both "BIL" and "Bil" pass. With a stored "Danmark", "DANMARK" passes but
  // "danmark" does not. A stored form whose pattern is mixed passes only as written.
  if (pattern == CasePattern::upper && form_pattern != CasePattern::mixed) return true;
  return pattern == CasePattern::capitalised && form_pattern == CasePattern::lower;
}

std::uint32_t LanguageEngine::term_count(std::string_view lower_word) const {
  // A std::string is built for each look-up because the map is keyed by std::string.
  const auto it = terms_.find(std::string(lower_word));
  return it == terms_.end() ? 0 : it->second;
}

void LanguageEngine::set_weights(const RankingWeights& weights) {
  weights_ = weights;
  // The edit model holds the old edit costs, so it has to be rebuilt together with the weights.
  edits_ = EditModel(language_, weights_.edits);
}

std::vector<WordId> LanguageEngine::candidates(std::string_view word) const {
  return candidates(word, replaced_forms(word));
}

std::vector<WordId> LanguageEngine::candidates(std::string_view word,
                                               const std::vector<WordId>& replaced) const {
  // Each index call appends to ids, so the same id can arrive from the spelling, sound and table
  // searches. The sort and unique at the end remove the repeats.
  std::vector<WordId> ids;
  index_.near_in_spelling(word, ids);
  // A form one plain edit away is nearly always the one meant; only without one is the sound
  // index searched with its tolerance, which costs hundreds of look-ups.
  const bool one_edit_away = std::any_of(ids.begin(), ids.end(), [&](WordId id) {
    return osa_distance(word, index_.lower(id), 1) <= 1;
  });
  const std::string key = phonetic_key(language_, word);
  if (one_edit_away) {
    // With a form one edit away, only forms with exactly the same key are added. Otherwise the
    // tolerant sound search runs.
    index_.same_sound(key, ids);
  } else {
    index_.near_in_sound(key, ids);
  }
  ids.insert(ids.end(), replaced.begin(), replaced.end());
  // The result is ordered by WordId, not by quality; rank does the ordering.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<WordId> LanguageEngine::replaced_forms(std::string_view word) const {
  std::vector<WordId> ids;
  std::string variant;
  for (const Replacement& r : replacements_) {
    // Every occurrence is tried on its own, so each variant differs from the word by exactly one
    // change. For example, a rule from "sj" to "ti" finds "sj" at 7 in "informasjon" and tries
    // "information".
    for (std::size_t at = word.find(r.from); at != std::string_view::npos;
         at = word.find(r.from, at + 1)) {
      if ((r.at_start && at != 0) || (r.at_end && at + r.from.size() != word.size())) continue;
      variant.assign(word.substr(0, at)).append(r.to).append(word.substr(at + r.from.size()));
      // A variant counts only when the index holds it as a whole word.
      if (const auto id = index_.find(variant)) ids.push_back(*id);
    }
  }
  // Sorted and unique, so rank can test membership with binary_search.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::optional<RankedCandidate> LanguageEngine::score(std::string_view word, std::string_view key,
                                                     WordId id, const RankingWeights& weights,
                                                     const EditModel& edits, bool replaced) const {
  // The third argument passes the cost bound on to the edit model. A table match caps the cost at
  // weights.replacement: with edit 2.4 and replacement 0.5, edit becomes 0.5.
  double edit = edits.cost(word, index_.lower(id), weights.max_edit_cost);
  if (replaced) edit = std::min(edit, weights.replacement);
  // Candidates over the bound are dropped before the sound distance is computed.
  if (edit > weights.max_edit_cost) return std::nullopt;
  const int key_distance = osa_distance(key, index_.key(id), 3);
  // The score is lower when better, and frequent words gain. For example, with edit 1.0, sound
  // 0.5, key distance 2, frequency 0.2 and a count of 99, the score is 1.0 + 1.0 − 0.2·ln 100 ≈
  // 1.079. log1p keeps a count of 0 at 0.
  double score = edit + weights.sound * key_distance -
                 weights.frequency * std::log1p(static_cast<double>(index_.count(id)));
  if (has_capital(index_.form(id))) {
    // A name is offered for a lower-case word only when it is close ("danmark", "copenhagn").
    if (edit > 1.0) return std::nullopt;
    score += weights.proper_noun;
  }
  return RankedCandidate{id, score, edit};
}

std::vector<RankedCandidate> LanguageEngine::rank(std::string_view word, std::size_t limit) const {
  const std::string key = phonetic_key(language_, word);
  std::vector<RankedCandidate> ranked;
  const auto replaced = replaced_forms(word);
  for (const WordId id : candidates(word, replaced)) {
    const bool by_table = std::binary_search(replaced.begin(), replaced.end(), id);
    if (const auto s = score(word, key, id, weights_, edits_, by_table)) ranked.push_back(*s);
  }
  // Only the best keep entries are sorted, and a limit of 0 gives an empty result. The order among
  // equal scores is unspecified.
  const std::size_t keep = std::min(limit, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep),
                    ranked.end(), [](const auto& a, const auto& b) { return a.score < b.score; });
  ranked.resize(keep);
  return ranked;
}

std::optional<std::string> LanguageEngine::best_candidate(std::string_view word,
                                                          std::optional<double> max_edit) const {
  // score has already dropped anything over weights.max_edit_cost, so a max_edit larger than that
  // bound changes nothing. The check below applies to the edit cost alone, not the total score.
  const auto ranked = rank(word, 1);
  if (ranked.empty() || ranked.front().edit > max_edit.value_or(weights_.max_edit_cost)) {
    return std::nullopt;
  }
  // The index form is returned as stored, capitals included, in Latin-1.
  return std::string(index_.form(ranked.front().id));
}

}  // namespace tavro::service
