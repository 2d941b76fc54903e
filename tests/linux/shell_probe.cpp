// A test executable: the real desktop shell with a probe page instead of the product's page.
// The probe page runs the JavaScript steps written to this process's standard input (one JSON
// object {"id","code"} per line) and each result comes back on standard output as a line
// "PROBE {...}". Only this test binary has the two "probe:" commands.
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/shell_with_fakes.h"

namespace {

using nlohmann::json;
using tavro::commands::CommandResult;
using tavro::commands::Dispatch;

std::mutex steps_mutex;
std::deque<json> steps;

void read_steps() {
  for (std::string line; std::getline(std::cin, line);) {
    json step = json::parse(line, nullptr, false);
    if (step.is_discarded()) continue;
    std::lock_guard lock(steps_mutex);
    steps.push_back(std::move(step));
  }
}

Dispatch probe_commands(std::string_view name, const json& args,
                        const tavro::commands::Reply& reply) {
  if (name == "probe:next") {
    std::lock_guard lock(steps_mutex);
    if (steps.empty()) {
      reply(CommandResult(nullptr));
    } else {
      reply(CommandResult(steps.front()));
      steps.pop_front();
    }
    return Dispatch::kTaken;
  }
  if (name == "probe:report") {
    std::cout << "PROBE " << args.dump() << std::endl;
    reply(CommandResult(nullptr));
    return Dispatch::kTaken;
  }
  return Dispatch::kDeclined;
}

}  // namespace

int main() {
  std::thread(read_steps).detach();
  return tavro::app::run_shell_with_fakes({.extra_commands = probe_commands});
}
