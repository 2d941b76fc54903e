// tavro-correction-service: the HTTP service that corrects Danish and English text.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "corrector.h"
#include "http_server.h"

namespace {

using tavro::service::EngineFiles;
using tavro::service::ServerOptions;

constexpr std::string_view kUsage =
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
    "  --threads N          worker threads, and threads that share one long text (default: the\n"
    "                       number of cores)\n"
    "  --dictionaries DIR   folder with da_DK and en_US .aff/.dic (default /usr/share/hunspell)\n"
    "  --data DIR           folder with the word and frequency lists (default: the installed or "
    "built lists)\n"
    "  --no-word-cache      decide every word afresh (for measurements)\n"
    "  --help               show this text\n"
    "\n"
    "SIGTERM or SIGINT stops it after the requests under way have been answered.\n";

struct Options {
  ServerOptions server;
  EngineFiles files;
  tavro::service::CorrectorOptions corrector;
};

bool parse_number(std::string_view text, std::size_t max, std::size_t& out) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return false;
  out = value;
  return true;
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

// Returns 0 to go on, 1 for a usage error, 2 for --help.
int parse(int argc, char** argv, Options& options) {
  options.server.threads = std::max(1U, std::thread::hardware_concurrency());
  options.files.data_dir = default_data_dir();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return 2;
    if (arg == "--no-word-cache") {
      options.corrector.cache_words = false;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "tavro-correction-service: " << arg << " needs a value (or is unknown)\n";
      return 1;
    }
    const std::string_view value = argv[++i];
    std::size_t number = 0;
    if (arg == "--unix-socket" && !value.empty()) {
      options.server.unix_socket = value;
    } else if (arg == "--listen" || arg == "--address") {
      options.server.address = value;
    } else if (arg == "--port" && parse_number(value, 65535, number)) {
      options.server.port = static_cast<std::uint16_t>(number);
    } else if (arg == "--threads" && parse_number(value, 256, number) && number > 0) {
      options.server.threads = number;
    } else if (arg == "--dictionaries") {
      options.files.dictionary_dir = value;
    } else if (arg == "--data") {
      options.files.data_dir = value;
    } else {
      std::cerr << "tavro-correction-service: bad option " << arg << " " << value << "\n";
      return 1;
    }
  }
  // Every worker may check words at once, and so may the helpers that share a long text.
  options.corrector.text_threads = options.server.threads;
  options.files.hunspell_objects = options.server.threads + options.corrector.text_threads - 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  switch (parse(argc, argv, options)) {
    case 1:
      std::cerr << kUsage;
      return 2;
    case 2:
      std::cout << kUsage;
      return 0;
    default:
      break;
  }
  using tavro::service::Language;
  using tavro::service::LanguageEngine;
  // The two languages load side by side: start-up takes as long as the larger one.
  auto danish_loading = std::async(
      std::launch::async, [&] { return LanguageEngine::load(Language::danish, options.files); });
  auto english = LanguageEngine::load(Language::english, options.files);
  auto danish = danish_loading.get();
  for (const auto* engine : {&danish, &english}) {
    if (!*engine) {
      std::cerr << "tavro-correction-service: " << engine->error() << "\n";
      return 1;
    }
  }
  const tavro::service::Corrector corrector(std::move(*danish), std::move(*english),
                                            options.corrector);
  tavro::service::HttpServer server(options.server, corrector);
  if (auto listening = server.listen(); !listening) {
    std::cerr << "tavro-correction-service: " << listening.error() << "\n";
    return 1;
  }
  std::cerr << "tavro-correction-service: listening on " << server.endpoint() << " with "
            << options.server.threads << " threads\n";
  server.run(true);
  std::cerr << "tavro-correction-service: stopped\n";
  return 0;
}
