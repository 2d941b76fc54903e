#include "phonetic_key.h"
#include "latin1_text.h"

#include <array>
#include <utility>

namespace tavro::service {
namespace {

bool is_vowel(char c) {
  return is_vowel_latin1(static_cast<unsigned char>(c));
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s.find(from); pos != std::string::npos;
       pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

void collapse_doubles(std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (out.empty() || out.back() != c) out.push_back(c);
  }
  s = std::move(out);
}

// Danish: soft and silent letters (hv, hj, ds, nd, ld, rd), the diphthongs written with g, j and v
// (jeg, mig, sejl, havn), the c/k/s and v/w swaps, and the vowels that sound alike.
std::string danish_key(std::string s) {
  static const std::array<std::pair<std::string_view, std::string_view>, 30> rules{{
      {"aa", "\xE5"}, {"w", "v"},   {"z", "s"},    {"q", "k"},       {"x", "ks"},  {"ph", "f"},
      {"th", "t"},    {"ch", "sj"}, {"sch", "sj"}, {"tion", "sjon"}, {"ci", "si"}, {"ce", "se"},
      {"cy", "sy"},   {"c", "k"},   {"hv", "v"},   {"hj", "j"},      {"ds", "s"},  {"nd", "n"},
      {"ld", "l"},    {"rd", "r"},  {"eg", "ai"},  {"ej", "ai"},     {"aj", "ai"}, {"ig", "i"},
      {"ov", "o"},    {"av", "au"}, {"\xE6", "e"}, {"\xE5", "o"},    {"y", "i"},   {"dt", "t"},
  }};
  for (const auto& [from, to] : rules) replace_all(s, from, to);
  if (s.ends_with("ig")) s.resize(s.size() - 1);
  if (s.ends_with("d") && s.size() > 2 && is_vowel(s[s.size() - 2])) s.pop_back();
  // A remaining h before a consonant or at the end is not heard.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 'h' && (i + 1 == s.size() || !is_vowel(s[i + 1]))) continue;
    out.push_back(s[i]);
  }
  collapse_doubles(out);
  return out;
}

// English: the usual consonant spellings, silent letters, and every vowel run as one vowel, as
// most English misspellings swap or drop vowels.
std::string english_key(std::string s) {
  static const std::array<std::pair<std::string_view, std::string_view>, 19> rules{{
      {"ph", "f"},  {"ck", "k"},   {"gh", ""},      {"wr", "r"},     {"kn", "n"},
      {"wh", "w"},  {"tch", "ch"}, {"tion", "shn"}, {"sion", "shn"}, {"ci", "si"},
      {"ce", "se"}, {"cy", "sy"},  {"c", "k"},      {"q", "k"},      {"x", "ks"},
      {"z", "s"},   {"dg", "j"},   {"mb", "m"},     {"y", "i"},
  }};
  for (const auto& [from, to] : rules) replace_all(s, from, to);
  collapse_doubles(s);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_vowel(s[i])) {
      if (out.empty() || out.back() != 'a') out.push_back('a');
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::string phonetic_key(Language language, std::string_view word) {
  return language == Language::danish ? danish_key(std::string(word))
                                      : english_key(std::string(word));
}

}  // namespace tavro::service
