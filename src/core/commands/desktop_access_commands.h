#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commands/command_result.h"
#include "core/ports/desktop_access.h"
#include "core/ports/desktop_shortcut.h"

namespace tavro::commands {

// The answer of `desktop_access`: what <access> reports the desktop offers and lacks. On GNOME,
// <gnome_shortcut> (when given) says whether the desktop's own binding of the trigger is there.
nlohmann::json desktop_access_answer(platform::DesktopAccess& access,
                                     platform::DesktopShortcut* gnome_shortcut);

// The answer of `request_input_access`: asks <access> for the desktop's consent, which may wait
// for the user, and answers {"consent": ...} or the refusal in plain Danish.
CommandResult request_input_access(platform::DesktopAccess& access);

// The answer of `desktop_access` for <report>.
nlohmann::json desktop_access_answer(const platform::DesktopAccessReport& report);

// One plain Danish line per part of the job that this desktop cannot do.
std::vector<std::string> missing_lines(const platform::DesktopAccessReport& report);

// The error text of `request_input_access` for <failure>, in plain Danish.
std::string input_access_error(platform::InputAccessFailure failure);

}  // namespace tavro::commands
