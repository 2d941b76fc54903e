#pragma once
// Replacing the text of a copied bullet list inside its RTF while every other byte stays.

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::rtf {

// <original_rtf> with the escaped, trimmed text of each point of <original_text> replaced, at its
// first occurrence in the text rewritten so far, by the matching point of <corrected_text>.
// Fails when the two texts have different numbers of points, or when a point's text is not in
// the RTF; a blank point that is to become text counts as not found, since the only place an
// empty search text "occurs" first is in front of the RTF header.
tl::expected<std::string, std::string> replace_powerpoint_rtf_text(std::string_view original_rtf,
                                                                   std::string_view original_text,
                                                                   std::string_view corrected_text);

}  // namespace tavro::rtf
