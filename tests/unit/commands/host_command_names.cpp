// Prints every name the host serves to the page, as one JSON array: the table's, in its order, then
// the desktop router's, then the shell's operations as "shell:<service>.<operation>". The page's
// declaration of both families (page/src/host.ts) is compared with it.
#include <exception>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/commands/command_table.h"
#include "core/commands/desktop_access_commands.h"
#include "core/commands/shell_services.h"

int main() {
  // A failure must show as a failed run with its reason, not as a half-printed list.
  try {
    nlohmann::json names = nlohmann::json::array();
    for (std::string_view name : tavro::commands::CommandTable::names()) names.push_back(name);
    for (std::string_view name : tavro::commands::kDesktopAccessCommands) names.push_back(name);
    for (const auto& [service, operation] : tavro::commands::ShellServices::served()) {
      names.push_back(std::string(tavro::commands::kShellCommandPrefix) + std::string(service) +
                      "." + std::string(operation));
    }
    std::cout << names.dump() << '\n';
    return std::cout.good() ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "host_command_names: " << error.what() << '\n';
    return 1;
  }
}
