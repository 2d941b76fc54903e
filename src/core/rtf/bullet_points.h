#pragma once
// Cutting a list's plain text into its points, and trimming a point before it is searched for.

#include <string>
#include <string_view>
#include <vector>

namespace tavro::rtf {

// The points of <text>, cut at each line feed (one carriage return right before it goes too);
// a final line feed opens no further point and an empty text has none. The views point into
// <text>.
std::vector<std::string_view> split_points(std::string_view text);

// Whether <c> has the Unicode White_Space property.
bool is_white_space(char32_t c);

// <text> without the White_Space characters at either end.
std::u32string_view trim_white_space(std::u32string_view text);

}  // namespace tavro::rtf
