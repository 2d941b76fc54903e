// tavro-correction-service: the HTTP service that corrects Danish and English text. This file
// wires the two halves together: the engine loads, and the HTTP side serves it through its port.
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <iostream>

#include "corrector.h"
#include "engine_text_corrector.h"
#include "http_server.h"
#include "service_options.h"

int main(int argc, char** argv) {
  using namespace tavro::service;
  auto parsed = parse_command_line(argc, argv);
  if (!parsed) {
    if (parsed.error().reason == CommandLineExit::Reason::help) {
      std::cout << kServiceUsage;
      return 0;
    }
    std::cerr << "tavro-correction-service: " << parsed.error().message << "\n" << kServiceUsage;
    return 2;
  }
  ServiceOptions& options = *parsed;
  // Started by the service manager on the first connection to its socket: serve that socket.
  const auto handed_over =
      handed_over_socket(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"), ::getpid());
  if (!handed_over) {
    std::cerr << "tavro-correction-service: " << handed_over.error() << "\n";
    return 1;
  }
  if (*handed_over) options.server.inherited_socket = **handed_over;
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  // Loading takes seconds: a socket that cannot be used is refused before it.
  if (auto place = check_listening_place(options.server); !place) {
    std::cerr << "tavro-correction-service: " << place.error() << "\n";
    return 1;
  }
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
  const Corrector corrector(std::move(*danish), std::move(*english), options.corrector);
  const EngineTextCorrector adapter(corrector);
  HttpServer server(options.server, adapter);
  if (auto listening = server.listen(); !listening) {
    std::cerr << "tavro-correction-service: " << listening.error() << "\n";
    return 1;
  }
  std::cerr << "tavro-correction-service: listening on " << server.endpoint() << " with "
            << options.server.threads << " threads\n";
  server.run(OnSignals::stop);
  std::cerr << "tavro-correction-service: stopped\n";
  return 0;
}
