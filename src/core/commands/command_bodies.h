#pragma once

#include <string>
#include <vector>

#include "core/commands/command_result.h"
#include "core/host/app_handle.h"

namespace tavro::tray {
class TrayStatus;
}

namespace tavro::commands {

// The bodies of the host's commands, each with its arguments already decoded. A body returns
// its success value or one error text and never throws.
class CommandBodies {
 public:
  virtual ~CommandBodies() = default;
  // Runs on a worker thread; answers the corrected text.
  virtual CommandResult correct_text(AppHandle& app, const std::string& text,
                                     const std::string& language) = 0;
  // Runs on a worker thread; sends Ctrl+C to the focused application and answers null once sent.
  virtual CommandResult copy_selected_text() = 0;
  // Runs on a worker thread; sends Ctrl+V and answers null, or "moved"/"stopped" when it did not.
  virtual CommandResult paste_text() = 0;
  // Shows the named status in the tray (icon, tooltip, menu line, animation); answers null.
  virtual CommandResult set_tray_status(tray::TrayStatus& status, const std::string& value) = 0;
  // Shows "ready" with the words that a correction changed (<from>[i] became <to>[i]) in the
  // tray, and in a desktop notification when <notify>; answers null. The words are kept nowhere.
  virtual CommandResult show_changed_words(AppHandle& app, tray::TrayStatus& status,
                                           const std::vector<std::string>& from,
                                           const std::vector<std::string>& to, bool notify) = 0;
  // Appends one time-stamped line to the diagnostic log; answers null.
  virtual CommandResult write_diagnostic_log(AppHandle& app, const std::string& message) = 0;
  // Appends each of <messages> as a time-stamped line of its own, in order, in one write; answers
  // null.
  virtual CommandResult write_diagnostic_lines(AppHandle& app,
                                               const std::vector<std::string>& messages) = 0;
  // Writes the diagnostic report to the Downloads folder; answers its path.
  virtual CommandResult export_diagnostic_report(AppHandle& app) = 0;
  // Answers the path of the folder that the diagnostic report is written to.
  virtual CommandResult report_folder(AppHandle& app) = 0;
  // Marks onboarding as done, so that later starts begin hidden; answers null.
  virtual CommandResult complete_onboarding(AppHandle& app) = 0;
  // Shows the main window and brings it forward; answers null.
  virtual CommandResult show_main_window(AppHandle& app) = 0;
  // Hides the main window; the tray keeps the program running. Answers null.
  virtual CommandResult hide_main_window(AppHandle& app) = 0;
  // Answers <original_rtf> with <original_text> replaced by <corrected_text>, formatting kept.
  virtual CommandResult replace_powerpoint_rtf_text(const std::string& original_rtf,
                                                    const std::string& original_text,
                                                    const std::string& corrected_text) = 0;
  // Answers the clipboard's rich text, or an error where the platform offers none.
  virtual CommandResult read_clipboard_rtf() = 0;
  // Puts <rtf> with its <plain_text> on the clipboard; answers null.
  virtual CommandResult write_clipboard_rtf(const std::string& rtf,
                                            const std::string& plain_text) = 0;
  // Puts <text> on the clipboard as rich text, ending in a paragraph break if asked; answers null.
  virtual CommandResult write_corrected_rtf(const std::string& text, bool paragraph_break) = 0;
  // Replaces the word processor's selection with <text> directly; answers null.
  virtual CommandResult replace_word_selection(const std::string& text) = 0;
  // Answers whether the copied selection is a word processor's list (true or false).
  virtual CommandResult selection_is_word_list() = 0;
  // Answers whether the copied selection ends with a paragraph break (true or false).
  virtual CommandResult selection_ends_with_paragraph_break() = 0;
  // Answers whether the copied selection is a presentation's bullet point (true or false).
  virtual CommandResult selection_is_bullet() = 0;
  // Answers whether Tavro may send keystrokes to other applications (true or false).
  virtual CommandResult check_accessibility_access() = 0;
  // Asks the desktop for that access where it must be granted; answers whether it is granted.
  virtual CommandResult request_accessibility_access() = 0;
  // Runs on a worker thread; answers {"gnome_shortcut": "present"} once the binding is there.
  virtual CommandResult add_gnome_shortcut() = 0;
  // Answers what the desktop offers Tavro and what it lacks (see desktop_access_answer).
  virtual CommandResult desktop_access() = 0;
  // Runs on a worker thread; asks the desktop for consent to send keys, which may wait for the
  // user, and answers {"consent": ...}.
  virtual CommandResult request_input_access() = 0;
};

}  // namespace tavro::commands
