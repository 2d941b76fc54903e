#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/task_runner.h"
#include "core/commands/page_bridge.h"
#include "platform/desktop_access.h"

namespace tavro::commands {

// The page's questions about the desktop: `desktop_access` answers at once with what the desktop
// offers and what it lacks; `request_input_access` asks for the desktop's consent as a task.
PageBridge::Router desktop_access_router(platform::DesktopAccess& access, TaskRunner& tasks);

// The answer of `desktop_access` for <report>.
nlohmann::json desktop_access_answer(const platform::DesktopAccessReport& report);

// One plain Danish line per part of the job that this desktop cannot do.
std::vector<std::string> missing_lines(const platform::DesktopAccessReport& report);

// The error text of `request_input_access` for <failure>, in plain Danish.
std::string input_access_error(platform::InputAccessFailure failure);

}  // namespace tavro::commands
