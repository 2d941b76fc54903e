#pragma once

#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro {

// What one start of the program is asked to do.
enum class LaunchCommand {
  kRun,               // start the tray program (also the start at login)
  kCorrectSelection,  // ask the running program to correct the selection, then exit
  kHelp,              // print the usage and exit
};

// Reads the command-line arguments after the program name; an unknown argument is an error that
// names it.
tl::expected<LaunchCommand, std::string> parse_launch_command(
    std::span<const std::string_view> args);

// The text that "--help" prints.
std::string launch_usage(std::string_view program);

}  // namespace tavro
