#pragma once
// Reads where each word of a text stands, as far as its correction depends on it: a text in
// capitals, a sentence that holds code, a word in quotation marks, the first part of a hyphenated
// compound.
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "tokeniser.h"

namespace tavro::service {

// Where a word stands, as far as its correction depends on it.
struct WordContext {
  // The word opens a sentence, so a capital initial does not mark it as a name.
  bool sentence_start = false;
  // The whole text is in capitals, so upper-case words are ordinary words, not acronyms.
  bool shouting = false;
  // A full stop follows, so the word may be an abbreviation ("kl.", "approx.").
  bool before_full_stop = false;
  // The word stands alone in quotation marks: it is named, not used ("rgba", "uniq").
  bool quoted = false;
  // A hyphen and a letter follow: the first part of a hyphenated compound, where Danish puts
  // foreign words and abbreviations ("umask-begrænsninger").
  bool opens_hyphenated = false;
  // The word's sentence holds code: a path, an option, a reference to a command ("gitk(1)") or
  // markup. Short unknown words in lower case there name commands and packages ("popcon").
  bool technical = false;
};

// How many distinct values context_code() takes.
inline constexpr std::size_t kContextCodes = 64;

// The context as a number below kContextCodes, one for each distinct context.
std::size_t context_code(const WordContext& context);

// Straight, typographic and angle quotation marks (UTF-8).
inline constexpr std::array<std::string_view, 10> kQuotationMarks{
    "\"", "'", "`", "\u201C", "\u201D", "\u201E", "\u2018", "\u2019", "\u00AB", "\u00BB"};

// True when the text is in capitals throughout ("PLEASE FIX THIS SENTANCE"), so that its
// upper-case words are ordinary words, not acronyms.
bool is_shouting(std::string_view text, const std::vector<Token>& tokens);

// The context of every token of `text` (the default context for tokens that are not words).
std::vector<WordContext> word_contexts(std::string_view text, const std::vector<Token>& tokens,
                                       bool shouting);

}  // namespace tavro::service
