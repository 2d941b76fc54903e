#pragma once
// Conversions between UTF-8 and Latin-1, and Latin-1 letter classes. The engine works on words as
// Latin-1 bytes: every letter of Danish and English fits, and one byte per letter keeps the
// candidate index and the edit distances cheap.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::service {

// One decoded code point and the number of bytes it took; bytes == 0 at the end of the input.
// Malformed UTF-8 decodes as one byte with code point 0xFFFD.
struct CodePoint {
  char32_t value = 0;
  std::size_t bytes = 0;
};

// Decodes the code point that starts at `pos` of `text`.
CodePoint decode_at(std::string_view text, std::size_t pos);

// The Latin-1 form of a UTF-8 word, or nothing when a code point lies beyond U+00FF.
std::optional<std::string> to_latin1(std::string_view utf8);

// The UTF-8 form of a Latin-1 word.
std::string from_latin1(std::string_view latin1);

// True for letters of Latin-1 (A-Z, a-z, and À-ÿ except × and ÷).
bool is_latin1_letter(unsigned char c);
// True for any alphabetic code point this service treats as part of a word.
bool is_word_letter(char32_t c);
bool is_upper_latin1(unsigned char c);
bool is_lower_latin1(unsigned char c);
unsigned char to_lower_latin1(unsigned char c);
// A lower-case vowel of Danish or English in Latin-1, æ, ø and å included.
bool is_vowel_latin1(unsigned char c);
unsigned char to_upper_latin1(unsigned char c);
std::string lower_latin1(std::string_view word);

}  // namespace tavro::service
