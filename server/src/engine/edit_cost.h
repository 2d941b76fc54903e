#pragma once
// A weighted Damerau (optimal string alignment) distance whose costs follow how people misspell:
// a swapped pair, a doubled or undoubled letter, a vowel for a vowel, a letter for its sound-alike
// or its keyboard neighbour all cost less than an arbitrary edit.
#include <array>
#include <string_view>

#include "language.h"

namespace tavro::service {

// The cost of each kind of edit. The defaults were fitted on held-apart training pairs by the
// evaluation tool (bench/server), see its `--fit` option.
struct EditCosts {
  double substitute = 1.0;
  double substitute_vowel = 0.55;
  double substitute_sound_alike = 0.55;
  double substitute_keyboard = 0.75;
  double insert = 1.0;
  double remove = 1.0;
  double double_letter = 0.45;
  double silent_letter = 0.6;
  double transpose = 0.6;
  // Added when the two words start with different letters: writers seldom get the first letter
  // wrong, so a candidate that changes it is less likely meant.
  double first_letter = 0.0;
};

// The weighted distance of one language, with its letter-pair costs worked out once.
class EditModel {
 public:
  EditModel(Language language, const EditCosts& costs);

  // The weighted distance from `typed` to `intended` (both lower-case Latin-1), or a value above
  // `limit` once it is certain to exceed it.
  double cost(std::string_view typed, std::string_view intended, double limit) const;

  const EditCosts& costs() const { return costs_; }

 private:
  double extra_letter(unsigned char c, unsigned char before, unsigned char after,
                      double base) const;

  EditCosts costs_;
  std::array<std::array<float, 256>, 256> substitute_{};
  std::array<bool, 256> silent_{};
};

// The plain optimal string alignment distance, stopping early above `limit`.
int osa_distance(std::string_view a, std::string_view b, int limit);

}  // namespace tavro::service
