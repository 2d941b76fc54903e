/*
 * Gives fixed answers for the rich-text, selection and accessibility commands, and inspects
 * nothing. The clipboard and word-processor calls fail with a Danish message. The corrected-RTF
 * write succeeds without using its arguments. Every selection check says no, and accessibility
 * always counts as granted.
 */
#include "core/selection/rich_text_commands.h"

#include <string_view>

namespace tavro::selection {
namespace {
// These are the two messages returned whenever the rich-text clipboard path or the Word path is
// asked for.
constexpr std::string_view kRtfUnavailable =
    "RTF clipboard er ikke implementeret på denne platform endnu.";
constexpr std::string_view kWordUnavailable =
    "Direkte Word-erstatning er kun implementeret på macOS.";
}  // namespace

bool selection_is_word_list() {
  return false;
}
bool selection_ends_with_paragraph_break() {
  return false;
}
bool selection_is_bullet() {
  return false;
}
tl::expected<std::string, std::string> read_clipboard_rtf() {
  return tl::unexpected(std::string(kRtfUnavailable));
}

tl::expected<void, std::string> write_clipboard_rtf(const std::string&, const std::string&) {
  return tl::unexpected(std::string(kRtfUnavailable));
}

tl::expected<void, std::string> write_corrected_rtf(const std::string&, bool) {
  return {};
}

tl::expected<void, std::string> replace_word_selection(const std::string&) {
  return tl::unexpected(std::string(kWordUnavailable));
}

bool check_accessibility_access() {
  return true;
}
bool request_accessibility_access() {
  return true;
}

}  // namespace tavro::selection
