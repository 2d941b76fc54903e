#pragma once
// The clipboard rich-text, selection-inspection and accessibility commands. This platform cannot
// inspect another application's selection, so each one is a fixed answer that looks at nothing;
// the page then always inserts through the plain-text clipboard and the paste keystroke.

#include <string>

#include "core/commands/command_result.h"

namespace tavro::selection {

// Always false: no word-processor list is recognised.
commands::CommandResult selection_is_word_list();
// Always false: no trailing paragraph break is recognised.
commands::CommandResult selection_ends_with_paragraph_break();
// Always false: no presentation bullet list is recognised.
commands::CommandResult selection_is_bullet();
// Always fails: the clipboard's rich text is not read on this platform.
commands::CommandResult read_clipboard_rtf();
// Always fails and leaves the clipboard unchanged.
commands::CommandResult write_clipboard_rtf(const std::string& rtf, const std::string& plain_text);
// Succeeds without writing anything.
commands::CommandResult write_corrected_rtf(const std::string& text, bool paragraph_break);
// Always fails: direct word-processor replacement is not available here.
commands::CommandResult replace_word_selection(const std::string& text);
// Always true: no accessibility permission is needed.
commands::CommandResult check_accessibility_access();
// Always true, at once, without asking the user or the system anything.
commands::CommandResult request_accessibility_access();

}  // namespace tavro::selection
