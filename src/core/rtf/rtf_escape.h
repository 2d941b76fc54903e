#pragma once
// Plain text as RTF writes it literally.

#include <string>
#include <string_view>

namespace tavro::rtf {

// <text> (UTF-8) with backslash and braces escaped, other ASCII characters kept, and every
// other character written as "\u<signed 16-bit unit>?" per UTF-16 unit; the result is ASCII.
std::string escape_rtf_text(std::string_view text);

// The same for text already decoded into code points.
std::string escape_rtf_text(std::u32string_view text);

}  // namespace tavro::rtf
