#include "service_options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

namespace tavro::service {

const std::string_view kServiceUsage =
    "Usage: tavro-correction-service [options]\n"
    "\n"
    "Serves POST /correct {\"language\":\"da\"|\"en\",\"text\":...} -> {\"correctedText\":...}\n"
    "and GET /healthz over plain HTTP/1.1. For one user on this machine, listen on a Unix socket\n"
    "in $XDG_RUNTIME_DIR, which only that user can reach. For a networked deployment, listen on\n"
    "TCP and put a TLS-terminating proxy in front of it. Requests that name another host or come\n"
    "from a web page (an Origin header) are refused.\n"
    "\n"
    "Options:\n"
    "  --unix-socket PATH   listen on this Unix socket (created 0600; a stale one is replaced)\n"
    "                       instead of TCP; the desktop program's default is\n"
    "                       $XDG_RUNTIME_DIR/tavro-correction-service.sock\n"
    "  --listen ADDRESS     IP address to listen on (default 127.0.0.1); --address is the same\n"
    "  --port PORT          TCP port (default 8790; 0 picks a free one)\n"
    "  --threads N          threads that correct texts, apart from the one that serves the\n"
    "                       connections, and threads that share one long text (default: the\n"
    "                       number of cores)\n"
    "  --budget-ms N        longest time one request's correction may take; words not reached\n"
    "                       by then stay as written (default 3000)\n"
    "  --dictionaries DIR   folder with da_DK and en_US .aff/.dic (default: the data folder's "
    "own)\n"
    "  --data DIR           folder with the word and frequency lists (default: the installed or "
    "built lists)\n"
    "  --no-word-cache      decide every word afresh (for measurements)\n"
    "  --help               show this text\n"
    "\n"
    "SIGTERM or SIGINT stops it after the requests under way have been answered.\n";

namespace {

// What is wrong with an option's value, without the option's name.
using ValueCheck = tl::expected<void, std::string>;

struct ValueOption {
  std::string_view name;
  ValueCheck (*set)(std::string_view value, ServiceOptions& options);
};

std::optional<std::size_t> parse_number(std::string_view text, std::size_t min, std::size_t max) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

tl::unexpected<std::string> not_a_number(std::string_view value, std::size_t min, std::size_t max) {
  return tl::unexpected("needs a number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ", not \"" + std::string(value) + "\"");
}

ValueCheck set_unix_socket(std::string_view value, ServiceOptions& options) {
  if (value.empty()) return tl::unexpected(std::string("needs a path"));
  options.server.unix_socket = value;
  return {};
}

ValueCheck set_address(std::string_view value, ServiceOptions& options) {
  options.server.address = value;
  return {};
}

ValueCheck set_port(std::string_view value, ServiceOptions& options) {
  const auto port = parse_number(value, 0, 65535);
  if (!port) return not_a_number(value, 0, 65535);
  options.server.port = static_cast<std::uint16_t>(*port);
  return {};
}

ValueCheck set_threads(std::string_view value, ServiceOptions& options) {
  const auto threads = parse_number(value, 1, 256);
  if (!threads) return not_a_number(value, 1, 256);
  options.server.threads = *threads;
  return {};
}

ValueCheck set_budget(std::string_view value, ServiceOptions& options) {
  const auto budget = parse_number(value, 1, 600000);
  if (!budget) return not_a_number(value, 1, 600000);
  options.server.work_budget = std::chrono::milliseconds(*budget);
  return {};
}

ValueCheck set_dictionaries(std::string_view value, ServiceOptions& options) {
  options.files.dictionary_dir = value;
  return {};
}

ValueCheck set_data(std::string_view value, ServiceOptions& options) {
  options.files.data_dir = value;
  return {};
}

constexpr ValueOption kValueOptions[] = {
    {"--unix-socket", set_unix_socket},   {"--listen", set_address},
    {"--address", set_address},           {"--port", set_port},
    {"--threads", set_threads},           {"--budget-ms", set_budget},
    {"--dictionaries", set_dictionaries}, {"--data", set_data},
};

tl::unexpected<CommandLineExit> bad_usage(std::string message) {
  return tl::unexpected(CommandLineExit{CommandLineExit::Reason::bad_usage, std::move(message)});
}

// The word and frequency lists: beside an installed program in ../share/tavro/correction-data,
// otherwise the build tree's, so that both an installed and a freshly built service start as they
// are.
std::string default_data_dir() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto installed = program.parent_path().parent_path() / "share/tavro/correction-data";
    if (std::filesystem::exists(installed / "da.words.gz", error)) return installed.string();
  }
  return TAVRO_SERVICE_DATA_DIR;
}

}  // namespace

tl::expected<ServiceOptions, CommandLineExit> parse_command_line(int argc,
                                                                 const char* const argv[]) {
  ServiceOptions options;
  options.server.threads = std::max(1U, std::thread::hardware_concurrency());
  options.files.data_dir = default_data_dir();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      return tl::unexpected(CommandLineExit{CommandLineExit::Reason::help, {}});
    }
    if (arg == "--no-word-cache") {
      options.corrector.cache_words = false;
      continue;
    }
    const auto* option = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                      [&](const ValueOption& o) { return o.name == arg; });
    if (option == std::end(kValueOptions)) return bad_usage("unknown option " + std::string(arg));
    if (i + 1 >= argc) return bad_usage(std::string(arg) + " needs a value");
    if (auto set = option->set(argv[++i], options); !set) {
      return bad_usage(std::string(arg) + " " + set.error());
    }
  }
  // Every worker may check words at once, and so may the helpers that share a long text.
  options.corrector.text_threads = options.server.threads;
  options.files.hunspell_objects = options.server.threads + options.corrector.text_threads - 1;
  return options;
}

tl::expected<std::optional<int>, std::string> handed_over_socket(const char* listen_pid,
                                                                 const char* listen_fds,
                                                                 long own_pid) {
  if (listen_pid == nullptr || listen_fds == nullptr) return std::nullopt;
  // The variables are inherited by children too: only the process they name may take the socket.
  const auto pid = parse_number(listen_pid, 1, SIZE_MAX);
  if (!pid || *pid != static_cast<std::size_t>(own_pid)) return std::nullopt;
  const auto count = parse_number(listen_fds, 0, 4096);
  if (!count)
    return tl::unexpected("LISTEN_FDS is not a number: \"" + std::string(listen_fds) + "\"");
  if (*count == 0) return std::nullopt;
  if (*count > 1) {
    return tl::unexpected("the service manager handed over " + std::to_string(*count) +
                          " sockets; this service serves one");
  }
  return kFirstHandedOverSocket;
}

}  // namespace tavro::service
