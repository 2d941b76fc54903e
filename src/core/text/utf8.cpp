#include "core/text/utf8.h"

#include <nlohmann/json.hpp>

namespace tavro::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The range the second byte of a sequence must fall in, which rules out overlong forms,
// surrogates and values beyond U+10FFFF (the table of well-formed UTF-8 byte sequences).
struct Lead {
  int length;
  char32_t initial;
  unsigned char second_low;
  unsigned char second_high;
};

Lead lead_of(unsigned char byte) {
  if (byte < 0x80) return {1, byte, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, char32_t(byte & 0x1F), 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0xD, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, char32_t(byte & 0x0F), 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, char32_t(byte & 0x07), 0x80, 0xBF};
  if (byte == 0xF4) return {4, 4, 0x80, 0x8F};
  return {0, 0, 0, 0};
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const Lead lead = lead_of(byte);
    if (lead.length == 1) {
      out.push_back(byte);
      ++i;
      continue;
    }
    ++i;
    if (lead.length == 0) {
      out.push_back(kReplacement);
      continue;
    }
    char32_t value = lead.initial;
    int taken = 1;
    for (; taken < lead.length && i < text.size(); ++taken, ++i) {
      const auto next = static_cast<unsigned char>(text[i]);
      const bool fits = taken == 1 ? (next >= lead.second_low && next <= lead.second_high)
                                   : is_continuation(next);
      if (!fits) break;
      value = (value << 6) | (next & 0x3F);
    }
    // A sequence cut short stands for one replacement; the byte that cut it starts afresh.
    out.push_back(taken == lead.length ? value : kReplacement);
  }
  return out;
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The JSON library's serialiser holds a strict UTF-8 decoder; in strict mode it refuses any
// ill-formed sequence.
bool is_valid_utf8(std::string_view text) {
  try {
    (void)nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

std::string with_replacement_characters(std::string_view text) {
  return encode_utf8(decode_utf8(text));
}

}  // namespace tavro::text
