#pragma once
// The service's command line, parsed into a value before anything loads.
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

}  // namespace tavro::service
