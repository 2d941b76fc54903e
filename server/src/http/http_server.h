#pragma once
// The HTTP/1.1 transport of the service, over TCP or a Unix socket: keep-alive connections with
// header and body caps, server-side time-outs, a guard against requests from web pages, and a
// graceful stop that finishes the requests under way.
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
  // When set, the service listens on this Unix socket instead of TCP. The socket file is made
  // 0600; a stale one is replaced, and one that a live service holds makes listen() fail. Its
  // folder must belong to the user and be closed to others' writing, or listen() refuses it.
  std::string unix_socket;
  // A listening socket that the service manager opened and handed over (socket activation); when
  // set (0 or more), it is served instead of binding one, and its file is left to the manager.
  int inherited_socket = -1;
  // Threads that correct texts; the connections are served apart from them.
  std::size_t threads = 2;
  // Threads that serve the connections' I/O; they never correct, so one is plenty.
  std::size_t connection_threads = 1;
  // Corrections that may wait for a worker; beyond them a request gets 503 at once.
  std::size_t max_queued = 64;
  // How long one request's correction may take; the words still open then stay as written.
  std::chrono::milliseconds work_budget{3000};
  std::size_t max_header_bytes = std::size_t{8} * 1024;
  std::chrono::seconds read_timeout{10};  // to receive one whole request once it has begun
  std::chrono::seconds idle_timeout{30};  // a keep-alive connection with no request
  std::chrono::seconds stop_grace{10};    // longest wait for requests under way at a stop
  // The pause before accepting again when the process or the system is out of descriptors.
  std::chrono::milliseconds accept_backoff{200};
};

// What SIGTERM and SIGINT do while the server runs: stop it gracefully (the service's own process),
// or nothing (a host that embeds the server and stops it itself).
enum class OnSignals { stop, ignore };

// Whether a server with `options` may listen on its Unix socket (when it has one and is handed
// none): the folder is the user's own and closed to others, and no live service holds the path. A
// stale socket file is removed. Cheap, so the service can refuse before its slow start-up.
tl::expected<void, std::string> check_listening_place(const ServerOptions& options);

class HttpServer {
 public:
  HttpServer(ServerOptions options, const TextCorrector& corrector);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; the port is known afterwards (useful with port 0).
  tl::expected<void, std::string> listen();
  // The TCP port listened on; 0 on a Unix socket.
  std::uint16_t port() const;
  // Where the service listens, for its start-up line: "127.0.0.1:8790" or the socket's path.
  std::string endpoint() const;
  // Serves on the worker threads until stop(), or a signal when told to stop on one, then returns
  // after the requests under way have been answered.
  void run(OnSignals on_signals);
  // Starts the graceful stop; safe from any thread.
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::service
