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

// Corrects one UTF-8 word token, or returns nothing to keep it. `may_be_name` is true when a
// capital initial may mark a proper noun (the word does not open a sentence); `shouting` is true
// when the whole text is written in capitals, so that upper-case words are not acronyms.
std::optional<std::string> correct_word(const LanguageEngine& engine, std::string_view utf8_word,
                                        bool may_be_name, bool shouting);

}  // namespace tavro::service
