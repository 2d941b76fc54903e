#include "core/rtf/powerpoint_rtf_replacement.h"

#include "core/rtf/bullet_points.h"
#include "core/rtf/rtf_escape.h"
#include "core/text/utf8.h"

namespace tavro::rtf {
namespace {

std::string trimmed_and_escaped(std::string_view point) {
  const std::u32string code_points = text::decode_utf8(point);
  return escape_rtf_text(trim_white_space(code_points));
}

std::string not_found(std::string_view point) {
  // The point as it was cut, spaces and all; re-encoding only changes bytes that were no UTF-8,
  // so the message stays valid text whatever arrived.
  return "Kunne ikke finde PowerPoint-teksten: " + text::encode_utf8(text::decode_utf8(point));
}

}  // namespace

tl::expected<std::string, std::string> replace_powerpoint_rtf_text(
    std::string_view original_rtf, std::string_view original_text,
    std::string_view corrected_text) {
  const auto originals = split_points(original_text);
  const auto corrections = split_points(corrected_text);
  if (originals.size() != corrections.size()) {
    return tl::unexpected("Antallet af PowerPoint-punkter ændrede sig fra " +
                          std::to_string(originals.size()) + " til " +
                          std::to_string(corrections.size()) + ".");
  }

  std::string working(original_rtf);
  for (std::size_t i = 0; i < originals.size(); ++i) {
    const std::string search = trimmed_and_escaped(originals[i]);
    const std::string replacement = trimmed_and_escaped(corrections[i]);
    if (search.empty()) {
      if (replacement.empty()) continue;
      // A blank point has no place in the RTF to put its new text at; failing lets the page
      // paste plain text instead of text in front of the RTF header.
      return tl::unexpected(not_found(originals[i]));
    }
    const std::size_t at = working.find(search);
    if (at == std::string::npos) return tl::unexpected(not_found(originals[i]));
    working.replace(at, search.size(), replacement);
  }
  return working;
}

}  // namespace tavro::rtf
