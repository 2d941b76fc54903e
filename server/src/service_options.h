#pragma once
// The service's command line, parsed into a value before anything loads.
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "corrector.h"
#include "http_server.h"
#include "language_engine.h"

namespace tavro::service {

// Everything the command line decides: where to listen, what to load, how to correct.
struct ServiceOptions {
  ServerOptions server;
  EngineFiles files;
  CorrectorOptions corrector;
};

// Why the command line ends the program instead of starting the service.
struct CommandLineExit {
  enum class Reason { help, bad_usage };
  Reason reason = Reason::help;
  // For bad_usage: what is wrong, naming the option ("--port needs a value").
  std::string message;
};

// The help text, for --help and after a usage error.
extern const std::string_view kServiceUsage;

// The options that argv[1..argc) ask for, with the defaults for the rest, or why the program
// should stop instead.
tl::expected<ServiceOptions, CommandLineExit> parse_command_line(int argc,
                                                                 const char* const argv[]);

// The first descriptor a service manager hands over (socket activation, as systemd's
// sd_listen_fds counts them).
inline constexpr int kFirstHandedOverSocket = 3;

// The listening socket a service manager handed over, from the values of LISTEN_PID and
// LISTEN_FDS (null when unset) and this process's id: nothing when none was meant for this process,
// an error when more than one was, since the service serves one.
tl::expected<std::optional<int>, std::string> handed_over_socket(const char* listen_pid,
                                                                 const char* listen_fds,
                                                                 long own_pid);

}  // namespace tavro::service
