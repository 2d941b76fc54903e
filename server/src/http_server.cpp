#include "http_server.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tavro::service {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

class Session;

// The open connections, so that a stop can close those that wait idle for a request.
class SessionRegistry {
 public:
  void add(const std::shared_ptr<Session>& s);
  void remove(Session* s);
  std::vector<std::shared_ptr<Session>> all();

 private:
  std::mutex mutex_;
  std::list<std::weak_ptr<Session>> sessions_;
};

struct Shared {
  const ServerOptions& options;
  const TextCorrector& corrector;
  SessionRegistry registry;
  std::atomic<bool> stopping{false};
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Shared& shared) : stream_(std::move(socket)), shared_(shared) {}

  void start() {
    beast::error_code ec;
    stream_.socket().set_option(tcp::no_delay(true), ec);
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

  // Closes the connection if it is waiting for a request; one under way is finished first.
  void close_if_idle() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (self->idle_) {
        beast::error_code ec;
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        self->stream_.close();
      }
    });
  }

  ~Session() { shared_.registry.remove(this); }

 private:
  void read() {
    if (shared_.stopping) return close();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(shared_.options.max_header_bytes));
    parser_->body_limit(kMaxBodyBytes);
    idle_ = buffer_.size() == 0;
    stream_.expires_after(idle_ ? shared_.options.idle_timeout : shared_.options.read_timeout);
    // Read the header first: once a request has begun, the shorter read time-out applies.
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
  }

  void on_header(beast::error_code ec) {
    idle_ = false;
    if (ec) return on_read_error(ec);
    stream_.expires_after(shared_.options.read_timeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code e, std::size_t) { self->on_body(e); });
  }

  void on_read_error(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      return reply_and_close(413, error_body("the request body is larger than 64 KiB"));
    }
    if (ec == http::error::header_limit) {
      return reply_and_close(431, error_body("the request header is too large"));
    }
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset ||
        ec == net::error::bad_descriptor) {
      return close();
    }
    // Any other parse error is a malformed request.
    return reply_and_close(400, error_body("the request is not valid HTTP/1.1"));
  }

  void on_body(beast::error_code ec) {
    if (ec) return on_read_error(ec);
    const auto& req = parser_->get();
    const auto method = req.method_string();
    const auto target = req.target();
    const Reply reply = route_request(std::string_view(method.data(), method.size()),
                                      std::string_view(target.data(), target.size()), req.body(),
                                      shared_.corrector);
    auto res = make_response(reply.status, reply.body, req.version());
    if (reply.allow_post_only) res->set(http::field::allow, "POST");
    res->keep_alive(req.keep_alive() && !shared_.stopping);
    if (req.method() == http::verb::head) res->body().clear();
    write(std::move(res));
  }

  std::shared_ptr<http::response<http::string_body>> make_response(unsigned status,
                                                                   std::string body,
                                                                   unsigned version) {
    auto res = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(status), version);
    res->set(http::field::server, "tavro-correction-service");
    res->set(http::field::content_type, "application/json; charset=utf-8");
    res->set(http::field::cache_control, "no-store");
    res->body() = std::move(body);
    res->prepare_payload();
    return res;
  }

  void reply_and_close(unsigned status, std::string body) {
    auto res = make_response(status, std::move(body), 11);
    res->keep_alive(false);
    write(std::move(res));
  }

  void write(std::shared_ptr<http::response<http::string_body>> res) {
    stream_.expires_after(shared_.options.read_timeout);
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                        if (ec || !res->keep_alive()) return self->close();
                        self->read();
                      });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  Shared& shared_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool idle_ = true;
};

void SessionRegistry::add(const std::shared_ptr<Session>& s) {
  const std::lock_guard lock(mutex_);
  sessions_.push_back(s);
}

void SessionRegistry::remove(Session* s) {
  const std::lock_guard lock(mutex_);
  sessions_.remove_if([s](const std::weak_ptr<Session>& w) {
    const auto p = w.lock();
    return !p || p.get() == s;
  });
}

std::vector<std::shared_ptr<Session>> SessionRegistry::all() {
  const std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Session>> out;
  for (const auto& w : sessions_) {
    if (auto p = w.lock()) out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

class HttpServer::Impl {
 public:
  Impl(ServerOptions options, const TextCorrector& corrector)
      : options_(std::move(options)),
        shared_{options_, corrector, {}, {}},
        io_(static_cast<int>(std::max<std::size_t>(options_.threads, 1))),
        acceptor_(net::make_strand(io_)),
        signals_(io_) {}

  tl::expected<void, std::string> listen() {
    beast::error_code ec;
    const auto address = net::ip::make_address(options_.address, ec);
    if (ec) return tl::make_unexpected("not an IP address: " + options_.address);
    const tcp::endpoint endpoint(address, options_.port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
      return tl::make_unexpected("cannot listen on " + options_.address + ":" +
                                 std::to_string(options_.port) + ": " + ec.message());
    }
    return {};
  }

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  void run(bool handle_signals) {
    if (handle_signals) {
      signals_.add(SIGTERM);
      signals_.add(SIGINT);
      signals_.async_wait([this](beast::error_code ec, int) {
        if (!ec) stop();
      });
    }
    accept();
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < options_.threads; ++i) threads.emplace_back([this] { io_.run(); });
    io_.run();
    for (auto& t : threads) t.join();
  }

  void stop() {
    net::post(acceptor_.get_executor(), [this] {
      if (shared_.stopping.exchange(true)) return;
      beast::error_code ec;
      acceptor_.close(ec);
      signals_.cancel(ec);
      for (const auto& s : shared_.registry.all()) s->close_if_idle();
      // Requests under way get a grace period; after it the loop ends regardless.
      grace_ = std::make_unique<net::steady_timer>(io_, options_.stop_grace);
      grace_->async_wait([this](beast::error_code e) {
        if (!e) io_.stop();
      });
      watch_sessions();
    });
  }

 private:
  void accept() {
    acceptor_.async_accept(net::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
      if (shared_.stopping) return;
      if (!ec) {
        auto session = std::make_shared<Session>(std::move(socket), shared_);
        shared_.registry.add(session);
        session->start();
      }
      accept();
    });
  }

  // Ends the grace timer as soon as the last connection has closed.
  void watch_sessions() {
    if (shared_.registry.all().empty()) {
      grace_->cancel();
      return;
    }
    for (const auto& s : shared_.registry.all()) s->close_if_idle();
    poll_ = std::make_unique<net::steady_timer>(io_, std::chrono::milliseconds(50));
    poll_->async_wait([this](beast::error_code ec) {
      if (!ec) net::post(acceptor_.get_executor(), [this] { watch_sessions(); });
    });
  }

  ServerOptions options_;
  Shared shared_;
  net::io_context io_;
  tcp::acceptor acceptor_;
  net::signal_set signals_;
  std::unique_ptr<net::steady_timer> grace_;
  std::unique_ptr<net::steady_timer> poll_;
};

HttpServer::HttpServer(ServerOptions options, const TextCorrector& corrector)
    : impl_(std::make_unique<Impl>(std::move(options), corrector)) {}

HttpServer::~HttpServer() = default;

tl::expected<void, std::string> HttpServer::listen() {
  return impl_->listen();
}
std::uint16_t HttpServer::port() const {
  return impl_->port();
}
void HttpServer::run(bool handle_signals) {
  impl_->run(handle_signals);
}
void HttpServer::stop() {
  impl_->stop();
}

}  // namespace tavro::service
