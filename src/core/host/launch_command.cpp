#include "core/host/launch_command.h"

namespace tavro {

tl::expected<LaunchCommand, std::string> parse_launch_command(
    std::span<const std::string_view> args) {
  if (args.empty()) return LaunchCommand::kRun;
  if (args.size() > 1) {
    return tl::unexpected("expected at most one option, got " + std::to_string(args.size()));
  }
  const std::string_view option = args.front();
  // The start at login passes "--autostart": it starts the program like any other start.
  if (option == "--autostart") return LaunchCommand::kRun;
  if (option == "--correct-selection") return LaunchCommand::kCorrectSelection;
  if (option == "--help" || option == "-h") return LaunchCommand::kHelp;
  return tl::unexpected("unknown option " + std::string(option));
}

std::string launch_usage(std::string_view program) {
  const std::string name(program);
  return "Usage: " + name +
         " [--correct-selection | --help]\n"
         "\n"
         "Without an option, starts Tavro in the tray. Select text in any program and press\n"
         "Ctrl+Shift+R: the selection is corrected and pasted back in place.\n"
         "\n"
         "  --correct-selection  ask the running Tavro to correct the selected text, exactly as\n"
         "                       the shortcut does; bind it to a key where the desktop does not\n"
         "                       pass Ctrl+Shift+R to Tavro, for example in sway:\n"
         "                         bindsym --release Ctrl+Shift+r exec " +
         name +
         " --correct-selection\n"
         "                       Exits with status 0 once the correction has started, 1 when\n"
         "                       Tavro is not running, 3 while a correction is under way,\n"
         "                       4 while Tavro is still starting, 5 when Tavro has stopped\n"
         "                       working and must be started again, and 6 when Tavro cannot\n"
         "                       work on this desktop.\n"
         "  -h, --help           show this help and exit\n";
}

}  // namespace tavro
