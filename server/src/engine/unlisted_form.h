#pragma once
// Words a dictionary does not list that a writer may still rightly use, so that the corrector
// leaves them alone instead of "correcting" them into some other word.
#include <string_view>

#include "language_engine.h"

namespace tavro::service {

// True when the lower-case Latin-1 word, unknown to `engine` as written, is a regular form of a
// known word: in English a plural or possessive ("dialogs", "toolkit's") or a British spelling
// ("behaviour", "realised", "centre"); in Danish the definite or plural -ede form of a listed
// past participle ("underforståede" of "underforstået").
bool is_regular_form(const LanguageEngine& engine, std::string_view lower_word);

// True when the lower-case Latin-1 word is more likely a word the dictionary lacks than a
// misspelling of `lower_correction`. In both languages: the correction drops one or two letters
// from its front ("sbuild", "xhost"). In English: it is a prefix and a known word ("untrusted")
// and the correction drops the prefix, or it is two known words written together ("hostname")
// and the correction is more than one edit away (unlike "carefull"). In Danish: it is a plausible
// compound, with or without a linking s or e ("filnavnsargumenter"): one the corpus uses, of two
// known words of four letters or more, or one of two common words, the first of four letters or
// more and the last of five or more;
// unless the correction only doubles, undoubles or swaps a letter ("hurtiggere") or adds the
// compound's linking s or e ("aktivitetblokke").
bool is_likely_term(const LanguageEngine& engine, std::string_view lower_word,
                    std::string_view lower_correction);

}  // namespace tavro::service
