#include "unlisted_form.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "edit_cost.h"
#include "latin1_text.h"

namespace tavro::service {
namespace {

bool known(const LanguageEngine& engine, std::string_view lower_word) {
  return engine.is_known(from_latin1(lower_word));
}

// Short stems are left out: "thes" is more likely "these" than a plural of "the".
constexpr std::size_t kMinStem = 4;

bool is_vowel_letter(char c) {
  return std::string_view("aeiou").find(c) != std::string_view::npos;
}

// Takes a plain "s" in a regular plural or third person: not after a hissing sound ("approachs"
// wants "es"), a consonant and y ("citys"), or an o ("heros", "tomatos").
bool takes_plain_s(std::string_view stem) {
  const char last = stem.back();
  const char before = stem[stem.size() - 2];
  if (last == 's' || last == 'x' || last == 'z' || last == 'o') return false;
  if (last == 'h' && (before == 'c' || before == 's')) return false;
  if (last == 'y' && !is_vowel_letter(before)) return false;
  return true;
}

// A regular plural or possessive of a known word ("dialogs", "toolkit's", "users'").
bool is_plural_or_possessive(const LanguageEngine& engine, std::string_view word) {
  if (word.size() < kMinStem + 1) return false;
  if (word.ends_with("'s")) return known(engine, word.substr(0, word.size() - 2));
  if (word.ends_with("s'")) return known(engine, word.substr(0, word.size() - 1));
  if (!word.ends_with("s")) return false;
  const std::string_view stem = word.substr(0, word.size() - 1);
  return takes_plain_s(stem) && known(engine, stem);
}

// British spellings that differ from the American dictionary in a word's ending ("behaviour",
// "realised", "centre", "travelled"). Only endings: inside a word the same letters are usually a
// misspelling ("airbourne", "accelleration").
bool is_british_spelling(const LanguageEngine& engine, std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 28> endings{{
      {"our", "or"},       {"ours", "ors"},        {"oured", "ored"},        {"ouring", "oring"},
      {"ourite", "orite"}, {"ourites", "orites"},  {"ourable", "orable"},    {"ourably", "orably"},
      {"ourful", "orful"}, {"ise", "ize"},         {"ises", "izes"},         {"ised", "ized"},
      {"ising", "izing"},  {"isation", "ization"}, {"isations", "izations"}, {"yse", "yze"},
      {"yses", "yzes"},    {"ysed", "yzed"},       {"ysing", "yzing"},       {"tre", "ter"},
      {"tres", "ters"},    {"ogue", "og"},         {"ogues", "ogs"},         {"lled", "led"},
      {"lling", "ling"},   {"ller", "ler"},        {"llers", "lers"},        {"mme", "m"},
  }};
  for (const auto& [british, american] : endings) {
    if (!word.ends_with(british) || word.size() < british.size() + 2) continue;
    std::string variant(word.substr(0, word.size() - british.size()));
    variant += american;
    if (known(engine, variant)) return true;
  }
  return false;
}

// Both parts at least this long: shorter ones ("a", "to") split too many misspellings.
constexpr std::size_t kMinPart = 3;

// Prefixes that make new words from any known word ("untrusted", "precompiled", "multiline").
std::string_view word_forming_prefix(const LanguageEngine& engine, std::string_view word) {
  static constexpr std::array<std::string_view, 18> prefixes{
      "counter", "under", "inter", "multi", "super", "over", "anti", "auto", "semi",
      "pre",     "non",   "sub",   "dis",   "mis",   "un",   "re",   "de",   "co"};
  for (const std::string_view prefix : prefixes) {
    if (word.size() >= prefix.size() + kMinStem && word.substr(0, prefix.size()) == prefix &&
        known(engine, word.substr(prefix.size()))) {
      return prefix;
    }
  }
  return {};
}

// The word joins two known words of at least `min_part` letters, the first of them perhaps
// followed by one of the `linking` letters ("filnavn-s-argumenter").
bool is_two_words(const LanguageEngine& engine, std::string_view word, std::size_t min_part,
                  std::string_view linking = {}) {
  if (word.size() < 2 * min_part + 1) return false;
  for (std::size_t split = min_part; split + min_part <= word.size(); ++split) {
    if (!known(engine, word.substr(split))) continue;
    const std::string_view head = word.substr(0, split);
    if (known(engine, head)) return true;
    if (head.size() > min_part && linking.find(head.back()) != std::string_view::npos &&
        known(engine, head.substr(0, head.size() - 1))) {
      return true;
    }
  }
  return false;
}

// Letters put before a known word make the name of a command or a package ("sbuild", "fdisk",
// "xhost"): writers seldom misspell a word by adding letters in front of it, unless they double
// its first letter ("eearly").
bool adds_letters_in_front(std::string_view word, std::string_view correction) {
  for (const std::size_t added : {1U, 2U}) {
    if (word.size() == correction.size() + added && word.substr(added) == correction &&
        word[0] != word[1]) {
      return true;
    }
  }
  return false;
}

// Danish parts shorter than this ("sid", "for", "ting") make misspellings look like compounds.
constexpr std::size_t kMinDanishPart = 4;
// A compound the corpus does not use is taken for a word the dictionary lacks only when both its
// parts are common and long, its last part longer still: short or rare parts, and endings above
// all ("rene", "ende", "ene"), make almost any near-miss of a long word split in two
// ("spillerene").
constexpr std::size_t kPlausibleDanishHead = 4;
constexpr std::size_t kPlausibleDanishTail = 5;
constexpr std::uint32_t kCommonDanishPart = 20;

bool common_part(const LanguageEngine& engine, std::string_view part, std::size_t min_size) {
  if (part.size() < min_size) return false;
  const auto id = engine.words().find(part);
  return id && engine.words().count(*id) >= kCommonDanishPart;
}

// The Danish word is a compound a writer may well mean though the dictionary lacks it: the corpus
// uses it, or it joins two long and common words, the first perhaps followed by its linking s or e
// ("beskedskatalog", "filnavnsargumenter").
bool is_plausible_danish_compound(const LanguageEngine& engine, std::string_view word) {
  if (engine.term_count(word) > 0) return is_two_words(engine, word, kMinDanishPart, "se");
  for (std::size_t split = kPlausibleDanishHead; split + kPlausibleDanishTail <= word.size();
       ++split) {
    const std::string_view tail = word.substr(split);
    if (!common_part(engine, tail, kPlausibleDanishTail)) continue;
    const std::string_view head = word.substr(0, split);
    if (common_part(engine, head, kPlausibleDanishHead)) return true;
    if ((head.back() == 's' || head.back() == 'e') &&
        common_part(engine, head.substr(0, head.size() - 1), kPlausibleDanishHead)) {
      return true;
    }
  }
  return false;
}

// The correction doubles or undoubles one letter of the word, or swaps two neighbours
// ("hurtiggere", "krypterring"): a Danish compound this near a listed word is that word misspelt,
// while well-formed compounds the dictionary lacks are further from any word it lists
// ("tekstområde" is a vowel from "takstområde", "kodepunkt" a letter from "kogepunkt",
// "underforståede" a letter from "underforstående").
bool is_one_slip(std::string_view word, std::string_view correction) {
  if (word.size() == correction.size()) {
    const auto [w, c] = std::mismatch(word.begin(), word.end(), correction.begin());
    return w + 1 < word.end() && w[0] == c[1] && w[1] == c[0] &&
           std::equal(w + 2, word.end(), c + 2);
  }
  const std::string_view longer = word.size() > correction.size() ? word : correction;
  const std::string_view shorter = word.size() > correction.size() ? correction : word;
  if (longer.size() != shorter.size() + 1) return false;
  const auto at = static_cast<std::size_t>(
      std::mismatch(shorter.begin(), shorter.end(), longer.begin()).first - shorter.begin());
  return at > 0 && longer[at] == longer[at - 1] && longer.substr(at + 1) == shorter.substr(at);
}

// The correction only adds the linking s or e that the compound lacks ("aktivitetblokke" for
// "aktivitetsblokke"), the commonest slip in Danish compounds.
bool adds_linking_letter(std::string_view word, std::string_view correction) {
  if (correction.size() != word.size() + 1) return false;
  for (std::size_t i = 1; i + 1 < correction.size(); ++i) {
    if ((correction[i] == 's' || correction[i] == 'e') &&
        correction.substr(0, i) == word.substr(0, i) &&
        correction.substr(i + 1) == word.substr(i)) {
      return true;
    }
  }
  return false;
}

// The definite or plural form of a past participle that the dictionary lists ("underforståede" of
// "underforstået"): Hunspell lists the participles of many compound verbs without this form.
bool is_participle_ede_form(const LanguageEngine& engine, std::string_view word) {
  if (word.size() < kMinStem + 3 || !word.ends_with("ede")) return false;
  const std::string participle = from_latin1(std::string(word.substr(0, word.size() - 3)) + "et");
  return engine.context_rules().is_participle(participle) && engine.is_known(participle);
}

}  // namespace

bool is_regular_form(const LanguageEngine& engine, std::string_view lower_word) {
  if (engine.language() == Language::danish) return is_participle_ede_form(engine, lower_word);
  return is_plural_or_possessive(engine, lower_word) || is_british_spelling(engine, lower_word);
}

bool is_likely_term(const LanguageEngine& engine, std::string_view lower_word,
                    std::string_view lower_correction) {
  if (adds_letters_in_front(lower_word, lower_correction)) return true;
  // Danish writes its compounds as one word, and Hunspell lacks many that are well formed
  // ("beskedskatalog", "filnavnsargumenter").
  if (engine.language() == Language::danish) {
    return !is_one_slip(lower_word, lower_correction) &&
           !adds_linking_letter(lower_word, lower_correction) &&
           is_plausible_danish_compound(engine, lower_word);
  }
  const std::string_view prefix = word_forming_prefix(engine, lower_word);
  if (!prefix.empty() && lower_correction.substr(0, prefix.size()) != prefix) return true;
  return osa_distance(lower_word, lower_correction, 1) > 1 &&
         is_two_words(engine, lower_word, kMinPart);
}

}  // namespace tavro::service
