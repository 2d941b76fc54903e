/*
 * Derives each word's WordContext from the text and its tokens. The expected order is tokenise,
 * then is_shouting over all words, then word_contexts. technical_sentences cuts the tokens into
 * sentences at each word flagged sentence_start, and it marks a whole sentence as technical when
 * any non-word span in it holds code. context_of reads single bytes and quotation marks just
 * around a word. context_code packs the six flags into separate bits.
 */
#include "word_context.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "case_pattern.h"
#include "latin1_text.h"

namespace tavro::service {
namespace {

// Text between words that is code: a path, markup, a variable, an option ("--fix-broken") or a
// reference to a manual page or a function ("gitk(1)", "main()").
bool holds_code(std::string_view other) {
  if (other.find_first_of("/\\_=<>{}|~^$#@`") != std::string_view::npos) return true;
  // The text between words " --" matches because the dashes end it, and the following word ("fix")
  // is the option name.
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
    // The byte before '(' must lie in this same span, since `at > 0` is required, and only digits
    // may stand between the brackets.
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
  // This fills the flag over tokens [start, end) and resets it. A sentence's closing punctuation
  // therefore belongs to it, and the next sentence starts at its opening word.
  auto close = [&](std::size_t end) {
    std::fill(technical.begin() + static_cast<std::ptrdiff_t>(start),
              technical.begin() + static_cast<std::ptrdiff_t>(end), code);
    start = end;
    code = false;
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::Kind::word) {
      // `i > 0` keeps an opening first word from closing an empty range.
      if (t.sentence_start && i > 0) close(i);
    } else if (holds_code(text.substr(t.begin, t.size))) {
      code = true;
    }
  }
  // The last sentence is closed here, and with no tokens this fills nothing.
  close(tokens.size());
  return technical;
}

bool quoted_alone(std::string_view text, std::size_t begin, std::size_t end) {
  const std::string_view before = text.substr(0, begin);
  const std::string_view after = text.substr(end);
  // Marks on the two sides need not match: «rgba" counts. The apostrophe also counts as a
  // quotation mark.
  auto opens = [&](std::string_view q) { return before.ends_with(q); };
  auto closes = [&](std::string_view q) { return after.starts_with(q); };
  return std::any_of(kQuotationMarks.begin(), kQuotationMarks.end(), opens) &&
         std::any_of(kQuotationMarks.begin(), kQuotationMarks.end(), closes);
}

bool opens_hyphenated(std::string_view text, std::size_t end) {
  if (end + 1 >= text.size() || text[end] != '-') return false;
  const auto next = static_cast<unsigned char>(text[end + 1]);
  // Any byte of 0x80 or more starts a multi-byte UTF-8 character, which is accepted without
  // checking that it is a letter.
  return std::isalpha(next) != 0 || next >= 0x80;
}

// Where `token` stands in `text`, as far as its correction depends on it.
WordContext context_of(std::string_view text, const Token& token, bool shouting, bool technical) {
  const std::size_t end = token.begin + token.size;
  // before_full_stop looks only at the byte right after the word.
  return WordContext{token.sentence_start,
                     shouting,
                     end < text.size() && text[end] == '.',
                     quoted_alone(text, token.begin, end),
                     opens_hyphenated(text, end),
                     technical};
}

}  // namespace

std::size_t context_code(const WordContext& context) {
  // Each flag takes its own bit, e.g. sentence start and quoted give 1 + 8 = 9, and all six give
  // 63.
  return (context.sentence_start ? 1U : 0U) + (context.shouting ? 2U : 0U) +
         (context.before_full_stop ? 4U : 0U) + (context.quoted ? 8U : 0U) +
         (context.opens_hyphenated ? 16U : 0U) + (context.technical ? 32U : 0U);
}

bool is_shouting(std::string_view text, const std::vector<Token>& tokens) {
  int upper_words = 0;
  for (const Token& t : tokens) {
    if (t.kind != Token::Kind::word) continue;
    const auto latin1 = to_latin1(text.substr(t.begin, t.size));
    // Words outside Latin-1 and one-letter words ("I", "A") neither count toward nor rule out
    // shouting.
    if (!latin1 || latin1->size() < 2) continue;
    // A single word in another case pattern makes the whole text not shouting.
    if (case_pattern_of(*latin1) != CasePattern::upper) return false;
    ++upper_words;
  }
  return upper_words >= 3;
}

std::vector<WordContext> word_contexts(std::string_view text, const std::vector<Token>& tokens,
                                       bool shouting) {
  const std::vector<bool> technical = technical_sentences(text, tokens);
  std::vector<WordContext> contexts(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // Non-word tokens keep the default context.
    if (tokens[i].kind == Token::Kind::word)
      contexts[i] = context_of(text, tokens[i], shouting, technical[i]);
  }
  return contexts;
}

}  // namespace tavro::service
