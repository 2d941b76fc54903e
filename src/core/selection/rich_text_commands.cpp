#include "core/selection/rich_text_commands.h"

namespace tavro::selection {
namespace {
constexpr std::string_view kRtfUnavailable =
    "RTF clipboard er ikke implementeret på denne platform endnu.";
constexpr std::string_view kWordUnavailable =
    "Direkte Word-erstatning er kun implementeret på macOS.";
}  // namespace

commands::CommandResult selection_is_word_list() {
  return false;
}
commands::CommandResult selection_ends_with_paragraph_break() {
  return false;
}
commands::CommandResult selection_is_bullet() {
  return false;
}
commands::CommandResult read_clipboard_rtf() {
  return tl::unexpected(std::string(kRtfUnavailable));
}

commands::CommandResult write_clipboard_rtf(const std::string&, const std::string&) {
  return tl::unexpected(std::string(kRtfUnavailable));
}

commands::CommandResult write_corrected_rtf(const std::string&, bool) {
  return nullptr;
}

commands::CommandResult replace_word_selection(const std::string&) {
  return tl::unexpected(std::string(kWordUnavailable));
}

commands::CommandResult check_accessibility_access() {
  return true;
}
commands::CommandResult request_accessibility_access() {
  return true;
}

}  // namespace tavro::selection
