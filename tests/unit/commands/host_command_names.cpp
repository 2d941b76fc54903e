// Prints every name the host serves to the page with the argument keys that its body reads, as one
// JSON array of {"name", "args"}: the command table's, in its order, then the shell's operations as
// "shell:<service>.<operation>". A key that may be left out ends in "?". The page's declaration of
// both families (page/src/host.ts) is compared with it.
#include <exception>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/commands/command_table.h"
#include "core/commands/shell_services.h"

int main() {
  // A failure must show as a failed run with its reason, not as a half-printed list.
  try {
    nlohmann::json names = nlohmann::json::array();
    auto declared = tavro::commands::CommandTable::declared();
    for (auto& operation : tavro::commands::ShellServices::declared()) {
      declared.push_back(std::move(operation));
    }
    for (const auto& [name, keys] : declared) {
      nlohmann::json args = nlohmann::json::array();
      for (std::string_view key : keys) {
        if (!key.empty()) args.push_back(key);
      }
      names.push_back({{"name", name}, {"args", std::move(args)}});
    }
    std::cout << names.dump() << '\n';
    return std::cout.good() ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "host_command_names: " << error.what() << '\n';
    return 1;
  }
}
