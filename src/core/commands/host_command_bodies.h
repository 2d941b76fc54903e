#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/commands/command_bodies.h"
#include "core/config/app_config.h"
#include "core/ports/clipboard.h"
#include "core/ports/desktop_access.h"
#include "core/ports/desktop_shortcut.h"
#include "core/ports/key_injector.h"
#include "core/selection/selection_transfer.h"

namespace tavro::commands {

// What the command bodies need besides the application handle.
struct HostDependencies {
  platform::KeyInjector& injector;
  std::function<void(std::chrono::milliseconds)> sleep;  // blocks the calling thread
  // The correction service: "unix:<socket>" or its base URL (see correction::backend_options).
  std::string backend;
  // Tells a real copy from none; only hosts that never copy leave it out.
  platform::Clipboard* clipboard = nullptr;
  // The desktop's own binding of the command trigger; unset where the desktop keeps none.
  platform::DesktopShortcut* desktop_shortcut = nullptr;
  // What the error report says of the program; only hosts that export no report leave it out.
  config::ProductIdentity identity = {};
  // The bundled correction service's programs, tried in order when its socket has no listener;
  // empty: nothing is started.
  std::vector<std::filesystem::path> service_programs = {};
  // What this desktop offers Tavro; only hosts that the page never asks leave it out.
  platform::DesktopAccess* desktop_access = nullptr;
};

// What copy_selected_text answers when it copied nothing (it answers null when it did).
inline constexpr char kCopyNothingNew[] = "nothing-new";
inline constexpr char kCopyTavroWindow[] = "tavro-window";
inline constexpr char kCopyStopped[] = "stopped";

// What paste_text answers when it did not paste (it answers null when it did).
inline constexpr char kPasteTargetMoved[] = "moved";
inline constexpr char kPasteKeyPressed[] = "typed";
inline constexpr char kPasteClicked[] = "clicked";
inline constexpr char kPasteStopped[] = "stopped";

// The real command bodies: each forwards to the module that owns the command.
class HostCommandBodies final : public CommandBodies {
 public:
  explicit HostCommandBodies(HostDependencies deps)
      : deps_(std::move(deps)), transfer_(deps_.injector, deps_.clipboard, deps_.sleep) {}

  // The copy and paste of the run under way; the tray's stop item ends it here too.
  selection::SelectionTransfer& selection_transfer() { return transfer_; }

  CommandResult correct_text(AppHandle& app, const std::string& text,
                             const std::string& language) override;
  CommandResult copy_selected_text() override;
  CommandResult paste_text() override;
  CommandResult set_tray_status(tray::TrayStatus& status, const std::string& value) override;
  CommandResult show_changed_words(AppHandle& app, tray::TrayStatus& status,
                                   const std::vector<std::string>& from,
                                   const std::vector<std::string>& to, bool notify) override;
  CommandResult write_diagnostic_log(AppHandle& app, const std::string& message) override;
  CommandResult write_diagnostic_lines(AppHandle& app,
                                       const std::vector<std::string>& messages) override;
  CommandResult export_diagnostic_report(AppHandle& app) override;
  CommandResult report_folder(AppHandle& app) override;
  CommandResult complete_onboarding(AppHandle& app) override;
  CommandResult show_main_window(AppHandle& app) override;
  CommandResult hide_main_window(AppHandle& app) override;
  CommandResult replace_powerpoint_rtf_text(const std::string& original_rtf,
                                            const std::string& original_text,
                                            const std::string& corrected_text) override;
  CommandResult read_clipboard_rtf() override;
  CommandResult write_clipboard_rtf(const std::string& rtf, const std::string& plain_text) override;
  CommandResult write_corrected_rtf(const std::string& text, bool paragraph_break) override;
  CommandResult replace_word_selection(const std::string& text) override;
  CommandResult selection_is_word_list() override;
  CommandResult selection_ends_with_paragraph_break() override;
  CommandResult selection_is_bullet() override;
  CommandResult check_accessibility_access() override;
  CommandResult request_accessibility_access() override;
  CommandResult add_gnome_shortcut() override;
  CommandResult desktop_access() override;
  CommandResult request_input_access() override;

 private:
  HostDependencies deps_;
  selection::SelectionTransfer transfer_;
};

}  // namespace tavro::commands
