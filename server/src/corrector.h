#pragma once
// Corrects a whole text: every word that Hunspell does not know is replaced by its best candidate
// in the writer's casing, and every other byte comes back as it was.
#include <memory>
#include <string>
#include <string_view>

#include "language_engine.h"
#include "request_handler.h"

namespace tavro::service {

class Corrector : public TextCorrector {
 public:
  // Takes the engines of both languages.
  Corrector(std::unique_ptr<LanguageEngine> danish, std::unique_ptr<LanguageEngine> english);

  // The corrected form of the UTF-8 `text`.
  std::string correct(Language language, std::string_view text) const override;

  const LanguageEngine& engine(Language language) const;

 private:
  std::unique_ptr<LanguageEngine> danish_;
  std::unique_ptr<LanguageEngine> english_;
};

// Where a word stands, as far as its correction depends on it.
struct WordContext {
  // The word opens a sentence, so a capital initial does not mark it as a name.
  bool sentence_start = false;
  // The whole text is in capitals, so upper-case words are ordinary words, not acronyms.
  bool shouting = false;
  // A full stop follows, so the word may be an abbreviation ("kl.", "approx.").
  bool before_full_stop = false;
};

// Corrects one UTF-8 word token, or returns nothing to keep it.
std::optional<std::string> correct_word(const LanguageEngine& engine, std::string_view utf8_word,
                                        const WordContext& context);

}  // namespace tavro::service
