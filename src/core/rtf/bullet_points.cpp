/*
 * Splits a list's text into one point per line and trims Unicode white space from a decoded point.
 * The views that split_points returns borrow from its input, so that text must outlive them.
 */
#include "core/rtf/bullet_points.h"

namespace tavro::rtf {

std::vector<std::string_view> split_points(std::string_view text) {
  std::vector<std::string_view> points;
  std::size_t start = 0;
  // The loop stops once start reaches the end, so a text ending in a line feed adds no empty
  // point.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      points.push_back(text.substr(start));
      break;
    }
    std::string_view point = text.substr(start, end - start);
    // Only one carriage return before the line feed is dropped, so "a\r\nb" gives "a" and "b".
    if (!point.empty() && point.back() == '\r') point.remove_suffix(1);
    points.push_back(point);
    start = end + 1;
  }
  return points;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::u32string_view trim_white_space(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace tavro::rtf
