#pragma once
// The HTTP/1.1 transport of the service: keep-alive connections with header and body caps,
// server-side time-outs, and a graceful stop that finishes the requests under way.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "request_handler.h"

namespace tavro::service {

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 8790;
  std::size_t threads = 2;
  std::size_t max_header_bytes = std::size_t{8} * 1024;
  std::chrono::seconds read_timeout{10};  // to receive one whole request once it has begun
  std::chrono::seconds idle_timeout{30};  // a keep-alive connection with no request
  std::chrono::seconds stop_grace{10};    // longest wait for requests under way at a stop
};

class HttpServer {
 public:
  HttpServer(ServerOptions options, const TextCorrector& corrector);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; the port is known afterwards (useful with port 0).
  tl::expected<void, std::string> listen();
  std::uint16_t port() const;
  // Serves on the worker threads until stop() or SIGTERM/SIGINT (when `handle_signals`), then
  // returns after the requests under way have been answered.
  void run(bool handle_signals);
  // Starts the graceful stop; safe from any thread.
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::service
