// libFuzzer target for the bullet-list RTF replacement; built by the fuzz preset and run by
// scripts/fuzz_rtf.sh.
// Input: original text, NUL, corrected text, NUL, RTF (the RTF may hold further NULs).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/rtf/bullet_points.h"
#include "core/rtf/powerpoint_rtf_replacement.h"
#include "core/rtf/rtf_escape.h"
#include "core/text/utf8.h"

namespace {

using namespace tavro::rtf;

void check(bool holds) {
  if (!holds) std::abort();
}

std::string_view take_until_nul(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view piece = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return piece;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view original = take_until_nul(rest);
  const std::string_view corrected = take_until_nul(rest);
  const std::string_view rtf = rest;

  // A text has one point per line feed, plus one for an unterminated last line.
  const auto points = split_points(original);
  std::size_t line_feeds = 0;
  for (const char c : original) line_feeds += c == '\n';
  check(points.size() == line_feeds + (!original.empty() && original.back() != '\n'));

  check(is_ascii(escape_rtf_text(original)));

  const auto answer = replace_powerpoint_rtf_text(rtf, original, corrected);
  if (answer) {
    if (original.empty()) check(*answer == rtf);
  } else {
    check(tavro::text::is_valid_utf8(answer.error()));
  }

  // Correcting nothing changes nothing, or fails.
  const auto unchanged = replace_powerpoint_rtf_text(rtf, original, original);
  if (unchanged) check(*unchanged == rtf);
  return 0;
}
