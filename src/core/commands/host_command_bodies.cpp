/*
 * Implements each host command body by calling the module that owns the command and turning its
 * result into a CommandResult, mostly through to_answer, or through Answer for plain values. Copy
 * and paste both go through the single SelectionTransfer member, and set_tray_status begins its
 * run when the tray turns to "working", so copies, pastes and stops share one run. The desktop
 * bodies use optional seams from deps_; a null seam gives either the unknown-command error or a
 * Danish refusal.
 */
#include "core/commands/host_command_bodies.h"

#include <iostream>
#include <string_view>
#include <vector>

#include "core/commands/command_table.h"
#include "core/commands/desktop_access_commands.h"
#include "core/config/app_config.h"
#include "core/correction/correction_request.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/diagnostics/error_report.h"
#include "core/rtf/powerpoint_rtf_replacement.h"
#include "core/selection/rich_text_commands.h"
#include "core/tray/changed_words.h"
#include "core/tray/tray_status.h"
#include "core/window/main_window_control.h"
#include "core/window/onboarding.h"

namespace tavro::commands {

CommandResult HostCommandBodies::correct_text(AppHandle& app, const std::string& text,
                                              const std::string& language) {
  // Production trusts the system's certificate authorities: no CA bundle of its own.
  const auto options =
      correction::backend_options(deps_.backend, app.folders, deps_.service_programs);
  // An unusable backend setting fails here, before any text is sent.
  if (!options) return tl::unexpected(options.error());
  return to_answer(correction::correct_text(app.folders, *options, text, language));
}
CommandResult HostCommandBodies::copy_selected_text() {
  // The keystroke's error text passes through unchanged.
  auto outcome = transfer_.copy();
  if (!outcome) return tl::unexpected(outcome.error());
  // Each outcome other than kCopied maps to one of the kCopy* strings, so the page can tell a copy
  // (null) from the reason nothing was copied.
  switch (*outcome) {
    case selection::CopyOutcome::kCopied:
      return nullptr;
    case selection::CopyOutcome::kNothingNew:
      return kCopyNothingNew;
    case selection::CopyOutcome::kTavroWindow:
      return kCopyTavroWindow;
    case selection::CopyOutcome::kStopped:
      return kCopyStopped;
  }
  // Reached only for a value outside the enumeration, and answered like a copy.
  return nullptr;
}
CommandResult HostCommandBodies::paste_text() {
  auto outcome = transfer_.paste();
  if (!outcome) return tl::unexpected(outcome.error());
  // Each outcome other than kPasted maps to one of the kPaste* strings; kStopped shares its text
  // with the copy's stop.
  switch (*outcome) {
    case selection::PasteOutcome::kPasted:
      return nullptr;
    case selection::PasteOutcome::kFocusMoved:
      return kPasteTargetMoved;
    case selection::PasteOutcome::kKeyPressed:
      return kPasteKeyPressed;
    case selection::PasteOutcome::kClicked:
      return kPasteClicked;
    case selection::PasteOutcome::kStopped:
      return kPasteStopped;
  }
  // Reached only for a value outside the enumeration, and answered like a paste.
  return nullptr;
}
CommandResult HostCommandBodies::set_tray_status(tray::TrayStatus& status,
                                                 const std::string& value) {
  // A run begins when the tray turns to working: a stop from then on is that run's.
  if (value == "working") transfer_.begin_run();
  // Any other value leaves the run as it is; the answer is whatever status.show returns.
  return to_answer(status.show(value));
}
CommandResult HostCommandBodies::show_changed_words(AppHandle& app, tray::TrayStatus& status,
                                                    const std::vector<std::string>& from,
                                                    const std::vector<std::string>& to,
                                                    bool notify) {
  // The words are paired index by index, so both lists must have the same length, and an empty
  // pair is refused too. For example, three words before and two after give an error naming 3 and
  // 2.
  if (from.size() != to.size() || from.empty()) {
    return tl::unexpected("invalid args `from` and `to` for command `set_tray_status`: " +
                          std::to_string(from.size()) + " words before and " +
                          std::to_string(to.size()) + " after");
  }
  std::vector<tray::WordChange> changes;
  changes.reserve(from.size());
  for (std::size_t i = 0; i < from.size(); ++i) changes.push_back({from[i], to[i]});
  // The notice supplies two texts: a notification and the tray's status line.
  auto notice = tray::changed_words_notice(changes);
  // Only the notification depends on notify; the tray's status line is set in both cases.
  if (notify) {
    // The reason goes to standard error without the words, which are never written anywhere.
    app.notifier.notify(notice.notification, [](const platform::NotifyResult& shown) {
      if (!shown) std::cerr << shown.error() << '\n';
    });
  }
  // The answer is the result of setting the tray's ready line, not of the notification, which
  // reports only through its callback.
  return to_answer(status.show_ready_with(notice.status_line));
}
CommandResult HostCommandBodies::write_diagnostic_log(AppHandle& app, const std::string& message) {
  return to_answer(diagnostics::append_diagnostic_line(app.folders, message));
}
CommandResult HostCommandBodies::write_diagnostic_lines(AppHandle& app,
                                                        const std::vector<std::string>& messages) {
  // The views point into messages, which lives for the whole call.
  const std::vector<std::string_view> lines(messages.begin(), messages.end());
  return to_answer(diagnostics::append_diagnostic_lines(app.folders, lines));
}
CommandResult HostCommandBodies::export_diagnostic_report(AppHandle& app) {
  return to_answer(diagnostics::export_diagnostic_report(app.folders, deps_.identity));
}
CommandResult HostCommandBodies::report_folder(AppHandle& app) {
  // map turns a found folder into its path string and passes a lookup error through unchanged.
  return to_answer(app.folders.downloads_dir().map([](const auto& path) { return path.string(); }));
}
CommandResult HostCommandBodies::complete_onboarding(AppHandle& app) {
  // Onboarding's own output goes to standard output.
  return to_answer(window::complete_onboarding(app, std::cout));
}
CommandResult HostCommandBodies::show_main_window(AppHandle& app) {
  return to_answer(window::show_main_window(app));
}
CommandResult HostCommandBodies::hide_main_window(AppHandle& app) {
  return to_answer(window::hide_main_window(app));
}
CommandResult HostCommandBodies::replace_powerpoint_rtf_text(const std::string& original_rtf,
                                                             const std::string& original_text,
                                                             const std::string& corrected_text) {
  return to_answer(rtf::replace_powerpoint_rtf_text(original_rtf, original_text, corrected_text));
}

CommandResult HostCommandBodies::read_clipboard_rtf() {
  return to_answer(selection::read_clipboard_rtf());
}
CommandResult HostCommandBodies::write_clipboard_rtf(const std::string& rtf,
                                                     const std::string& plain_text) {
  return to_answer(selection::write_clipboard_rtf(rtf, plain_text));
}
CommandResult HostCommandBodies::write_corrected_rtf(const std::string& text,
                                                     bool paragraph_break) {
  return to_answer(selection::write_corrected_rtf(text, paragraph_break));
}
CommandResult HostCommandBodies::replace_word_selection(const std::string& text) {
  return to_answer(selection::replace_word_selection(text));
}
CommandResult HostCommandBodies::selection_is_word_list() {
  // The selection queries' values are wrapped in Answer directly, with no error branch of their
  // own.
  return Answer(selection::selection_is_word_list());
}
CommandResult HostCommandBodies::selection_ends_with_paragraph_break() {
  return Answer(selection::selection_ends_with_paragraph_break());
}
CommandResult HostCommandBodies::selection_is_bullet() {
  return Answer(selection::selection_is_bullet());
}
CommandResult HostCommandBodies::check_accessibility_access() {
  return Answer(selection::check_accessibility_access());
}
CommandResult HostCommandBodies::request_accessibility_access() {
  return Answer(selection::request_accessibility_access());
}
CommandResult HostCommandBodies::add_gnome_shortcut() {
  // Hosts without the desktop's shortcut seam get this Danish refusal; a failed add passes its own
  // error text through.
  if (deps_.desktop_shortcut == nullptr) {
    return tl::unexpected(std::string("Genvejen kan kun lægges ind på GNOME."));
  }
  if (auto added = deps_.desktop_shortcut->add(); !added) return tl::unexpected(added.error());
  // The state is read again after adding, so the answer reports what the desktop now holds, under
  // "gnome_shortcut".
  const auto present = platform::desktop_shortcut_state_name(deps_.desktop_shortcut->state());
  return Answer::object({{"gnome_shortcut", std::string(present)}});
}

CommandResult HostCommandBodies::desktop_access() {
  // A host without the desktop's seam declines the question as it would an unknown name.
  if (deps_.desktop_access == nullptr)
    return tl::unexpected(unknown_command_error("desktop_access"));
  return commands::desktop_access_answer(*deps_.desktop_access, deps_.desktop_shortcut);
}
CommandResult HostCommandBodies::request_input_access() {
  // Like desktop_access, a host without the seam answers as it would for an unknown command name.
  if (deps_.desktop_access == nullptr) {
    return tl::unexpected(unknown_command_error("request_input_access"));
  }
  return commands::request_input_access(*deps_.desktop_access);
}

}  // namespace tavro::commands
