#pragma once

#include <string>

#include <gio/gio.h>

#include "core/ports/desktop_shortcut.h"

namespace tavro::linux_backend {

// The command a desktop binding runs to reach this program: "tavro --correct-selection" when
// `tavro` on PATH is <program_path> itself, else the quoted full path, so that a build that is
// not installed is reached too.
std::string correct_selection_command(const std::string& program_path);

// GNOME's custom keyboard shortcut Ctrl+Shift+R that runs <command>, kept in GSettings: one
// relocatable custom-keybinding entry whose path is appended to media-keys' custom-keybindings
// list. The user's own entries are never changed or dropped.
class GnomeCustomShortcut final : public platform::DesktopShortcut {
 public:
  // Reads the schemas from <schemas> and stores through <backend>; null means the system's
  // defaults. Without the schemas installed, the state is not applicable and adding fails.
  explicit GnomeCustomShortcut(std::string command, GSettingsSchemaSource* schemas = nullptr,
                               GSettingsBackend* backend = nullptr);
  ~GnomeCustomShortcut() override;
  GnomeCustomShortcut(const GnomeCustomShortcut&) = delete;
  GnomeCustomShortcut& operator=(const GnomeCustomShortcut&) = delete;

  platform::DesktopShortcutState state() override;
  tl::expected<void, std::string> add() override;

 private:
  std::string command_;
  GSettingsSchemaSource* schemas_;
  GSettingsBackend* backend_;
};

}  // namespace tavro::linux_backend
