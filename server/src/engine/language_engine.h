#pragma once
// The spelling engine of one language: Hunspell decides which words are known, and an unknown
// word is replaced by the dictionary form that the misspelling most likely stands for.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tl/expected.hpp>

#include "context_rules.h"
#include "edit_cost.h"
#include "hunspell_pool.h"
#include "language.h"
#include "ranking_weights.h"
#include "word_index.h"

namespace tavro::service {

// Where the engine's files are.
struct EngineFiles {
  // Folder with the Hunspell pairs (da_DK.aff/.dic, en_US.aff/.dic); empty for the data folder's
  // own copies (hunspell/), the exact dictionaries the word lists were made from.
  std::string dictionary_dir;
  // Folder with the gzip-compressed word lists (<code>.words.gz), frequency lists
  // (<code>.freq.gz), terms (<code>.terms.gz), the ranking weights (<code>.ranking) and, for
  // Danish, the verb forms (da.grammar.gz) and the compounds that writers split (da.compounds.gz).
  std::string data_dir;
  // Hunspell objects to load: one per thread that checks words at the same time.
  std::size_t hunspell_objects = 2;
  // The folder the Hunspell pairs are read from.
  std::string dictionaries() const {
    return dictionary_dir.empty() ? data_dir + "/hunspell" : dictionary_dir;
  }
};

struct RankedCandidate {
  WordId id = 0;
  double score = 0;
  double edit = 0;  // the weighted edit cost alone
};

class LanguageEngine {
 public:
  // Loads the dictionary, the word list and the frequency list of `language`.
  static tl::expected<std::unique_ptr<LanguageEngine>, std::string> load(Language language,
                                                                         const EngineFiles& files);

  Language language() const { return language_; }
  // True when Hunspell accepts the UTF-8 word as written.
  bool is_known(const std::string& utf8_word) const;
  // True when the word list shows that Hunspell accepts the UTF-8 word as written, without asking
  // Hunspell; false says nothing.
  bool is_listed(std::string_view utf8_word) const;
  // The dictionary form (Latin-1) that best replaces the unknown lower-case Latin-1 word, among
  // candidates whose weighted edit cost is at most `max_edit` (default: the ranking's own bound).
  std::optional<std::string> best_candidate(std::string_view lower_word,
                                            std::optional<double> max_edit = std::nullopt) const;
  // Every candidate form the indexes find for the lower-case Latin-1 word, unranked.
  std::vector<WordId> candidates(std::string_view lower_word) const;
  // The forms that one change of the dictionary's replacement table makes of the lower-case
  // Latin-1 word ("informasjon" -> "information"), sorted.
  std::vector<WordId> replaced_forms(std::string_view lower_word) const;
  // The score of candidate `id` for `lower_word` whose phonetic key is `key` under `weights`;
  // lower is better; nothing when its edit cost exceeds weights.max_edit_cost. `replaced`: the
  // candidate is one of the word's replaced forms, whose edit cost is at most weights.replacement.
  std::optional<RankedCandidate> score(std::string_view lower_word, std::string_view key, WordId id,
                                       const RankingWeights& weights, const EditModel& edits,
                                       bool replaced = false) const;
  // Up to `limit` candidates, best first.
  std::vector<RankedCandidate> rank(std::string_view lower_word, std::size_t limit) const;
  // Hunspell's own suggestions, best first (for comparison in the evaluation).
  std::vector<std::string> hunspell_suggestions(const std::string& utf8_word) const {
    return hunspell_.suggest(utf8_word);
  }
  const WordIndex& words() const { return index_; }
  // How often the corpus uses the lower-case Latin-1 word that Hunspell rejects ("sudo",
  // "codec"): 0 for a word it seldom or never uses.
  std::uint32_t term_count(std::string_view lower_word) const;
  // The language's rules for real-word errors in context.
  const ContextRules& context_rules() const { return rules_; }
  const RankingWeights& weights() const { return weights_; }
  // Replaces the ranking weights (used by the evaluation tool to fit them).
  void set_weights(const RankingWeights& weights);

 private:
  // A line of the dictionary's replacement table, in lower-case Latin-1.
  struct Replacement {
    std::string from;
    std::string to;
    bool at_start = false;  // "^" in the table: only at the word's start
    bool at_end = false;    // "$": only at its end
  };

  LanguageEngine(Language language, const EngineFiles& files, WordIndex index, ContextRules rules,
                 std::unordered_map<std::string, std::uint32_t> terms, RankingWeights weights,
                 std::vector<Replacement> replacements);
  // candidates(), with the word's replaced forms already found (rank needs them again).
  std::vector<WordId> candidates(std::string_view lower_word,
                                 const std::vector<WordId>& replaced) const;

  Language language_;
  HunspellPool hunspell_;
  WordIndex index_;
  ContextRules rules_;
  std::unordered_map<std::string, std::uint32_t> terms_;
  RankingWeights weights_;
  EditModel edits_;
  std::vector<Replacement> replacements_;
};

}  // namespace tavro::service
