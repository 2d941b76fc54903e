#pragma once
// The weights that rank the candidates for a misspelling. They are fitted on training pairs by a
// maintainer command (bench/server, `tavro-correction-eval --fit`), checked in as a small text
// file per language (<code>.ranking) and loaded as they are.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "edit_cost.h"

namespace tavro::service {

// How candidates are ranked: lower score wins. score = weighted edit cost
// + sound * (phonetic key distance) - frequency * ln(1 + corpus count) + proper_noun (when a
// lower-case word would become a capitalised dictionary form).
struct RankingWeights {
  EditCosts edits;
  double sound = 0.35;
  double frequency = 0.18;
  double proper_noun = 0.8;
  // The edit cost of a change that the dictionary's own replacement table names ("sj" for "ti",
  // "nn" for "nd"): a confusion its authors saw writers make, however many letters it changes.
  double replacement = 0.6;
  // Candidates whose edit cost exceeds this are not considered.
  double max_edit_cost = 2.2;
};

// Every weight by the name that the file gives it, in the file's order.
std::vector<std::pair<std::string_view, double*>> named_weights(RankingWeights& weights);

// The weights of a file of "<name> <value>" lines (# starts a comment). A name the file leaves out
// keeps its default; an unknown name, a value that is no number or a negative one is an error.
tl::expected<RankingWeights, std::string> parse_ranking_weights(std::string_view text);

// The file that parse_ranking_weights reads back as `weights`, under the comment `header`.
std::string format_ranking_weights(const RankingWeights& weights, std::string_view header);

}  // namespace tavro::service
