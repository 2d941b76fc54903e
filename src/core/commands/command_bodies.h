#pragma once

#include <string>

#include "core/app/app_handle.h"
#include "core/commands/command_result.h"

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
  virtual CommandResult copy_selected_text() = 0;
  virtual CommandResult paste_text() = 0;
  virtual CommandResult set_tray_status(tray::TrayStatus& status, const std::string& value) = 0;
  virtual CommandResult write_diagnostic_log(AppHandle& app, const std::string& message) = 0;
  virtual CommandResult export_diagnostic_report(AppHandle& app) = 0;
  virtual CommandResult complete_onboarding(AppHandle& app) = 0;
  virtual CommandResult show_main_window(AppHandle& app) = 0;
  virtual CommandResult hide_main_window(AppHandle& app) = 0;
  virtual CommandResult replace_powerpoint_rtf_text(const std::string& original_rtf,
                                                    const std::string& original_text,
                                                    const std::string& corrected_text) = 0;
  virtual CommandResult read_clipboard_rtf() = 0;
  virtual CommandResult write_clipboard_rtf(const std::string& rtf,
                                            const std::string& plain_text) = 0;
  virtual CommandResult write_corrected_rtf(const std::string& text, bool paragraph_break) = 0;
  virtual CommandResult replace_word_selection(const std::string& text) = 0;
  virtual CommandResult selection_is_word_list() = 0;
  virtual CommandResult selection_ends_with_paragraph_break() = 0;
  virtual CommandResult selection_is_bullet() = 0;
  virtual CommandResult check_accessibility_access() = 0;
  virtual CommandResult request_accessibility_access() = 0;
  // Runs on a worker thread; answers {"gnome_shortcut": "present"} once the binding is there.
  virtual CommandResult add_gnome_shortcut() = 0;
};

}  // namespace tavro::commands
