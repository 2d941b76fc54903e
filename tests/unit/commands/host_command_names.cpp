// Prints the host's command names (the table's, in its order, then the desktop router's), as one
// JSON array: what the page's declaration of the host commands (page/src/host.ts) is compared with.
#include <exception>
#include <iostream>

#include <nlohmann/json.hpp>

#include "core/commands/command_table.h"
#include "core/commands/desktop_access_commands.h"

int main() {
  // A failure must show as a failed run with its reason, not as a half-printed list.
  try {
    nlohmann::json names = nlohmann::json::array();
    for (std::string_view name : tavro::commands::CommandTable::names()) names.push_back(name);
    for (std::string_view name : tavro::commands::kDesktopAccessCommands) names.push_back(name);
    std::cout << names.dump() << '\n';
    return std::cout.good() ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "host_command_names: " << error.what() << '\n';
    return 1;
  }
}
