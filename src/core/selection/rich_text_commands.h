#pragma once
// The clipboard rich-text, selection-inspection and accessibility commands. This platform cannot
// inspect another application's selection, so each one is a fixed answer that looks at nothing;
// the page then always inserts through the plain-text clipboard and the paste keystroke.

#include <string>

#include <tl/expected.hpp>

namespace tavro::selection {

// Always false: no word-processor list is recognised.
bool selection_is_word_list();
// Always false: no trailing paragraph break is recognised.
bool selection_ends_with_paragraph_break();
// Always false: no presentation bullet list is recognised.
bool selection_is_bullet();
// Always fails: the clipboard's rich text is not read on this platform.
tl::expected<std::string, std::string> read_clipboard_rtf();
// Always fails and leaves the clipboard unchanged.
tl::expected<void, std::string> write_clipboard_rtf(const std::string& rtf,
                                                    const std::string& plain_text);
// Succeeds without writing anything.
tl::expected<void, std::string> write_corrected_rtf(const std::string& text, bool paragraph_break);
// Always fails: direct word-processor replacement is not available here.
tl::expected<void, std::string> replace_word_selection(const std::string& text);
// Always true: no accessibility permission is needed.
bool check_accessibility_access();
// Always true, at once, without asking the user or the system anything.
bool request_accessibility_access();

}  // namespace tavro::selection
