#include "loopback_http_server.h"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <utility>  // Asio 1.74 uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace tavro::test_support {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string response_head(const CannedResponse& response) {
  const auto known = http::int_to_status(static_cast<unsigned>(response.status));
  const auto reason =
      known == http::status::unknown ? beast::string_view("Custom") : http::obsolete_reason(known);
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     std::string(reason.data(), reason.size()) + "\r\n";
  if (response.status != 204 && response.status != 304) {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  head += "Content-Type: " + response.content_type + "\r\n";
  head += response.extra_headers;
  head += "Connection: close\r\n\r\n";
  return head;
}

}  // namespace

struct LoopbackHttpServer::State {
  explicit State(ResponseHandler h) : handler(std::move(h)) {}

  ResponseHandler handler;
  // Declared before the I/O context so that the sessions it still holds go first.
  std::optional<asio::ssl::context> tls;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::vector<ReceivedRequest> requests;

  std::size_t record(ReceivedRequest request) {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
    arrived.notify_all();
    return requests.size();
  }
  std::size_t request_count() const {
    std::lock_guard lock(mutex);
    return requests.size();
  }
  void accept();
};

namespace {

template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  template <class... Args>
  Session(LoopbackHttpServer::State& server, Args&&... args)
      : server_(server), stream_(std::forward<Args>(args)...), timer_(server.io) {}

  void start() {
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      read_request();
    } else {
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code error) {
                                if (!error) self->read_request();
                              });
    }
  }

 private:
  void read_request() {
    http::async_read(stream_, buffer_, request_,
                     [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                       if (!error) self->on_request();
                     });
  }

  void on_request() {
    ReceivedRequest received{std::string(request_.method_string()), std::string(request_.target()),
                             std::string(request_[http::field::content_type]), request_.body()};
    response_ = server_.handler(received);
    server_.record(std::move(received));
    answer_when_due();
  }

  void answer_when_due() {
    if (server_.request_count() >= response_.after_requests) return answer();
    timer_.expires_after(std::chrono::milliseconds(2));
    timer_.async_wait([self = this->shared_from_this()](beast::error_code error) {
      if (!error) self->answer_when_due();
    });
  }

  void answer() {
    using Delivery = CannedResponse::Delivery;
    if (response_.delivery == Delivery::kSilent) return hold();
    out_ = response_head(response_);
    if (response_.delivery == Delivery::kComplete) out_ += response_.body;
    asio::async_write(stream_, asio::buffer(out_),
                      [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                        if (error) return;
                        if (self->response_.delivery == Delivery::kComplete) {
                          beast::error_code ignored;
                          beast::get_lowest_layer(self->stream_)
                              .socket()
                              .shutdown(tcp::socket::shutdown_send, ignored);
                        }
                        self->hold();
                      });
  }

  // Keeps the connection open, discarding input, until the client leaves or the server stops.
  void hold() {
    beast::get_lowest_layer(stream_).socket().async_read_some(
        asio::buffer(sink_),
        [self = this->shared_from_this()](beast::error_code error, std::size_t) {
          if (!error) self->hold();
        });
  }

  LoopbackHttpServer::State& server_;
  Stream stream_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  CannedResponse response_;
  std::string out_;
  char sink_[512];
};

}  // namespace

void LoopbackHttpServer::State::accept() {
  acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
    if (error) return;
    if (tls) {
      using TlsStream = beast::ssl_stream<beast::tcp_stream>;
      std::make_shared<Session<TlsStream>>(*this, std::move(socket), *tls)->start();
    } else {
      std::make_shared<Session<beast::tcp_stream>>(*this, std::move(socket))->start();
    }
    accept();
  });
}

LoopbackHttpServer::LoopbackHttpServer(ResponseHandler handler, std::optional<TlsFiles> tls)
    : state_(std::make_shared<State>(std::move(handler))) {
  if (tls) {
    state_->tls.emplace(asio::ssl::context::tls_server);
    state_->tls->use_certificate_chain_file(tls->certificate_chain.string());
    state_->tls->use_private_key_file(tls->private_key.string(), asio::ssl::context::pem);
  }
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen(asio::socket_base::max_listen_connections);
  state_->accept();
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  state_->io.stop();
  state_->thread.join();
  // Destroying the I/O context with its pending handlers closes every open connection.
}

std::string LoopbackHttpServer::base_url() const {
  return std::string(state_->tls ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(state_->acceptor.local_endpoint().port());
}

std::vector<ReceivedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

bool LoopbackHttpServer::wait_for_requests(std::size_t count,
                                           std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->arrived.wait_for(lock, limit, [&] { return state_->requests.size() >= count; });
}

TestCertificates make_test_certificates(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const auto at = [&](const char* name) { return (dir / name).string(); };
  std::ofstream(at("server.ext")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                  << "basicConstraints=critical,CA:FALSE\n"
                                  << "extendedKeyUsage=serverAuth\n";
  const std::string curve = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string commands[] = {
      "openssl req -x509" + curve + " -days 2 -subj '/CN=Tavro Test CA' -keyout '" + at("ca.key") +
          "' -out '" + at("ca.pem") +
          "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign",
      "openssl req -new" + curve + " -subj '/CN=127.0.0.1' -keyout '" + at("server.key") +
          "' -out '" + at("server.csr") + "'",
      "openssl x509 -req -days 2 -in '" + at("server.csr") + "' -CA '" + at("ca.pem") +
          "' -CAkey '" + at("ca.key") + "' -CAcreateserial -extfile '" + at("server.ext") +
          "' -out '" + at("server.pem") + "'",
  };
  for (const auto& command : commands) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("openssl failed: " + command);
    }
  }
  return {dir / "ca.pem", {dir / "server.pem", dir / "server.key"}};
}

int unused_loopback_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace tavro::test_support
