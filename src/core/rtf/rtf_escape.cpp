#include "core/rtf/rtf_escape.h"

#include <cstdint>

#include "core/text/utf8.h"

namespace tavro::rtf {
namespace {

void append_unicode_unit(std::string& out, std::uint16_t unit) {
  out += "\\u";
  out += std::to_string(static_cast<std::int16_t>(unit));
  out += '?';
}

}  // namespace

std::string escape_rtf_text(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c > 0x10FFFF) c = 0xFFFD;  // no Unicode character; only a caller's own array holds one
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      append_unicode_unit(out, static_cast<std::uint16_t>(c));
    } else {
      // Above U+FFFF a surrogate pair goes out instead: U+1F600 has offset 0xF600, which gives
      // units 0xD83D and 0xDE00.
      const char32_t offset = c - 0x10000;
      append_unicode_unit(out, static_cast<std::uint16_t>(0xD800 + (offset >> 10)));
      append_unicode_unit(out, static_cast<std::uint16_t>(0xDC00 + (offset & 0x3FF)));
    }
  }
  return out;
}

std::string escape_rtf_text(std::string_view text) {
  return escape_rtf_text(text::decode_utf8(text));
}

}  // namespace tavro::rtf
