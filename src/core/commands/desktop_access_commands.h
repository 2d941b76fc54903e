#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commands/page_bridge.h"
#include "core/ports/desktop_access.h"
#include "core/ports/desktop_shortcut.h"
#include "core/ports/task_runner.h"

namespace tavro::commands {

// The commands that desktop_access_router takes, beside the command table's.
inline constexpr std::array<std::string_view, 2> kDesktopAccessCommands{"desktop_access",
                                                                        "request_input_access"};

// The page's questions about the desktop: `desktop_access` answers at once with what the desktop
// offers and what it lacks; `request_input_access` asks for the desktop's consent as a task. On
// GNOME, <gnome_shortcut> (when given) says whether the desktop's own binding of the trigger is
// there.
PageBridge::Router desktop_access_router(platform::DesktopAccess& access, TaskRunner& tasks,
                                         platform::DesktopShortcut* gnome_shortcut = nullptr);

// The answer of `desktop_access` for <report>.
nlohmann::json desktop_access_answer(const platform::DesktopAccessReport& report);

// One plain Danish line per part of the job that this desktop cannot do.
std::vector<std::string> missing_lines(const platform::DesktopAccessReport& report);

// The error text of `request_input_access` for <failure>, in plain Danish.
std::string input_access_error(platform::InputAccessFailure failure);

}  // namespace tavro::commands
