#include "corrector.h"

#include <algorithm>

#include "case_pattern.h"
#include "latin1_text.h"
#include "tokeniser.h"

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

bool has_capital(std::string_view form) {
  return std::any_of(form.begin(), form.end(),
                     [](char c) { return is_upper_latin1(static_cast<unsigned char>(c)); });
}

}  // namespace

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

std::optional<std::string> correct_word(const LanguageEngine& engine, std::string_view utf8_word,
                                        const WordContext& context) {
  const auto latin1 = to_latin1(utf8_word);
  if (!latin1 || latin1->size() < 2) return std::nullopt;
  const CasePattern pattern = case_pattern_of(*latin1);
  if (pattern == CasePattern::mixed) return std::nullopt;
  if (pattern == CasePattern::upper && !context.shouting) return std::nullopt;
  if (pattern == CasePattern::capitalised && !context.sentence_start) return std::nullopt;
  if (known_in_any_form(engine, utf8_word, *latin1, context)) return std::nullopt;
  std::optional<double> max_edit;
  if (pattern == CasePattern::capitalised) max_edit = kSentenceStartMaxEdit;
  const auto best = engine.best_candidate(lower_latin1(*latin1), max_edit);
  if (!best) return std::nullopt;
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
                     std::unique_ptr<LanguageEngine> english)
    : danish_(std::move(danish)), english_(std::move(english)) {}

const LanguageEngine& Corrector::engine(Language language) const {
  return language == Language::danish ? *danish_ : *english_;
}

std::string Corrector::correct(Language language, std::string_view text) const {
  const LanguageEngine& eng = engine(language);
  const std::vector<Token> tokens = tokenise(text);
  const bool shouting = is_shouting(text, tokens);
  std::string out;
  out.reserve(text.size() + 16);
  for (const Token& t : tokens) {
    const std::string_view piece = text.substr(t.begin, t.size);
    if (t.kind == Token::Kind::word) {
      const std::size_t end = t.begin + t.size;
      const WordContext context{t.sentence_start, shouting, end < text.size() && text[end] == '.'};
      if (auto fixed = correct_word(eng, piece, context)) {
        out += *fixed;
        continue;
      }
    }
    out += piece;
  }
  return out;
}

}  // namespace tavro::service
