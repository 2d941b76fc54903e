#include "latin1_text.h"

#include <boost/locale/utf.hpp>

namespace tavro::service {

namespace utf = boost::locale::utf;

CodePoint decode_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {};
  const char* begin = text.data() + pos;
  const char* it = begin;
  const utf::code_point cp = utf::utf_traits<char>::decode(it, text.data() + text.size());
  if (cp == utf::illegal || cp == utf::incomplete) return {0xFFFD, 1};
  return {static_cast<char32_t>(cp), static_cast<std::size_t>(it - begin)};
}

std::optional<std::string> to_latin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const CodePoint cp = decode_at(utf8, pos);
    if (cp.value > 0xFF) return std::nullopt;
    out.push_back(static_cast<char>(cp.value));
    pos += cp.bytes;
  }
  return out;
}

std::string from_latin1(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() + 4);
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool is_upper_latin1(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

bool is_lower_latin1(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7);
}

bool is_latin1_letter(unsigned char c) {
  return is_upper_latin1(c) || is_lower_latin1(c);
}

bool is_word_letter(char32_t c) {
  if (c < 0xFF && c != 0xAD) return is_latin1_letter(static_cast<unsigned char>(c));
  if (c == 0xFF) return true;
  // Letters of the other Latin, Greek and Cyrillic blocks: such words pass through untouched,
  // but they must not be split into pieces that look like words.
  // Combining marks, the soft hyphen and the replacement character also stay inside their word,
  // which is then left as it is rather than corrected in pieces.
  if (c == 0xAD) return true;
  return (c >= 0x100 && c <= 0x24F) || (c >= 0x300 && c <= 0x36F) || (c >= 0x370 && c <= 0x52F) ||
         (c >= 0x1E00 && c <= 0x1EFF) || c == 0xFFFD;
}

unsigned char to_lower_latin1(unsigned char c) {
  return is_upper_latin1(c) ? static_cast<unsigned char>(c + 0x20) : c;
}

unsigned char to_upper_latin1(unsigned char c) {
  // ß and ÿ have no upper case inside Latin-1.
  if (c == 0xDF || c == 0xFF) return c;
  return is_lower_latin1(c) ? static_cast<unsigned char>(c - 0x20) : c;
}

std::string lower_latin1(std::string_view word) {
  std::string out(word);
  for (char& ch : out) ch = static_cast<char>(to_lower_latin1(static_cast<unsigned char>(ch)));
  return out;
}

bool is_vowel_latin1(unsigned char c) {
  switch (c) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'y':
    case 0xE6:
    case 0xF8:
    case 0xE5:
    case 0xE9:
    case 0xF6:
    case 0xE4:
    case 0xFC:
      return true;
    default:
      return false;
  }
}

}  // namespace tavro::service
