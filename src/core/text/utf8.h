#pragma once
// UTF-8 handling for the whole core: code points and back, tolerant of bad input (text from
// outside may hold anything), validation and repair.

#include <string>
#include <string_view>

namespace tavro::text {

// The code points of <text>; every byte sequence that is not well-formed UTF-8 (stray or missing
// continuation bytes, overlong forms, surrogates, values above U+10FFFF) becomes one U+FFFD per
// maximal ill-formed part, so the result never depends on bytes past the end of <text>.
std::u32string decode_utf8(std::string_view text);

// <code_points> as UTF-8; anything that is no Unicode scalar value is written as U+FFFD.
std::string encode_utf8(std::u32string_view code_points);

// True when <text> is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// <text> with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string with_replacement_characters(std::string_view text);

}  // namespace tavro::text
