#pragma once
// A small HTTP(S) server on 127.0.0.1 for tests and benchmarks: it answers each request with a
// canned response chosen by a handler, and records what it received.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::test_support {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string content_type;
  std::string body;
};

struct CannedResponse {
  enum class Delivery {
    kComplete,  // head and body
    kHeadOnly,  // the head, declaring the body's length, and then nothing until the client leaves
    kSilent,    // no answer at all; the connection stays open
  };
  int status = 200;
  std::string body{};
  std::string content_type = "application/json";
  Delivery delivery = Delivery::kComplete;
  std::string extra_headers{};  // raw lines, each ending in "\r\n"
  // The answer leaves only once the server has received this many requests in all.
  std::size_t after_requests = 0;
};

using ResponseHandler = std::function<CannedResponse(const ReceivedRequest&)>;

struct TlsFiles {
  std::filesystem::path certificate_chain;  // PEM, server certificate first
  std::filesystem::path private_key;        // PEM
};

class LoopbackHttpServer {
 public:
  // Starts listening on an ephemeral port of 127.0.0.1; with <tls>, speaks HTTPS.
  explicit LoopbackHttpServer(ResponseHandler handler, std::optional<TlsFiles> tls = {});
  // Stops serving and closes every connection, answered or not.
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string base_url() const;
  // Every request received so far, in arrival order.
  std::vector<ReceivedRequest> requests() const;
  // Waits until <count> requests have arrived; false when <limit> passed first.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;

  struct State;  // the server's sockets and records, shared with its connections

 private:
  std::shared_ptr<State> state_;
};

// Writes a throw-away certificate authority and a server certificate for 127.0.0.1 and
// "localhost" into <dir> with the openssl tool. Answers the CA's PEM path and the server's files.
struct TestCertificates {
  std::filesystem::path ca_certificate;
  TlsFiles server;
};
TestCertificates make_test_certificates(const std::filesystem::path& dir);

// A port on 127.0.0.1 on which nothing listens.
int unused_loopback_port();

}  // namespace tavro::test_support
