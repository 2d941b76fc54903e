// Prints the host's command names, in table order, as one JSON array: what the page's declaration
// of the host commands (page/src/host.ts) is compared with.
#include <iostream>

#include <nlohmann/json.hpp>

#include "core/commands/command_table.h"

int main() {
  nlohmann::json names = nlohmann::json::array();
  for (std::string_view name : tavro::commands::CommandTable::names()) names.push_back(name);
  std::cout << names.dump() << '\n';
  return 0;
}
