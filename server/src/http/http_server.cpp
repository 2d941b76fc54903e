#include "http_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "request_guard.h"
#include "work_pool.h"

namespace tavro::service {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using local = net::local::stream_protocol;
// One socket type for TCP and Unix-socket connections alike.
using generic = net::generic::stream_protocol;
using Stream = beast::basic_stream<generic>;

namespace {

std::string_view view(beast::string_view s) {
  return {s.data(), s.size()};
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return beast::iequals(beast::string_view(a.data(), a.size()),
                        beast::string_view(b.data(), b.size()));
}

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

// A correction body above this many bytes waits in the long lane, so that it never takes the
// last worker from the short texts people send most.
constexpr std::size_t kShortBodyBytes = 1024;

struct Shared {
  const ServerOptions& options;
  const TextCorrector& corrector;
  HostPolicy host_policy;
  SessionRegistry registry;
  net::io_context& io;
  WorkPool* work = nullptr;
  std::atomic<bool> stopping{false};
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(generic::socket socket, Shared& shared) : stream_(std::move(socket)), shared_(shared) {}

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

  // Closes the connection if it is waiting for a request; one under way is finished first.
  void close_if_idle() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (self->idle_) {
        beast::error_code ec;
        self->stream_.socket().shutdown(generic::socket::shutdown_both, ec);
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
    const auto& req = parser_->get();
    RequestHead head{req.version(), view(req.target()), {}, req.count(http::field::origin) > 0};
    const auto hosts = req.equal_range(http::field::host);
    for (auto it = hosts.first; it != hosts.second; ++it) head.hosts.push_back(view(it->value()));
    auto admitted = admit_request(head, shared_.host_policy);
    // A refused request's body is never read, so the connection cannot carry another request.
    if (!admitted) return reply_and_close(admitted.error().status, admitted.error().body);
    target_ = std::move(*admitted);
    stream_.expires_after(shared_.options.read_timeout);
    if (expects_continue(req)) return send_continue();
    read_body();
  }

  // A client that asks may wait for a 100 Continue before it sends the body.
  bool expects_continue(const http::request<http::string_body>& req) const {
    const auto expect = req.find(http::field::expect);
    return req.version() >= 11 && expect != req.end() && !parser_->is_done() &&
           same_ignoring_case(view(expect->value()), "100-continue");
  }

  void send_continue() {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->close();
                       self->read_body();
                     });
  }

  void read_body() {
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
    if (is_correction(view(req.method_string()), target_)) return correct_on_worker();
    answer(route_request(view(req.method_string()), target_, req.body(), shared_.corrector));
  }

  // The correction runs on the work pool; this connection's thread goes on serving the others,
  // and the answer is written back on the connection's own strand.
  void correct_on_worker() {
    const WorkDeadline deadline = std::chrono::steady_clock::now() + shared_.options.work_budget;
    const Lane lane =
        parser_->get().body().size() > kShortBodyBytes ? Lane::long_text : Lane::short_text;
    // Held until the answer is posted, so that the loop does not end while a worker corrects.
    auto job = [self = shared_from_this(), deadline, busy = net::make_work_guard(shared_.io)] {
      Reply reply;
      try {
        reply = handle_correct_body(self->parser_->get().body(), self->shared_.corrector, deadline);
      } catch (const std::exception&) {
        reply = {500, error_body("the text could not be corrected"), false};
      }
      net::post(self->stream_.get_executor(),
                [self, reply = std::move(reply)] { self->answer(reply); });
    };
    if (!shared_.work->submit(lane, std::move(job))) {
      answer({503, error_body("the service is busy; try again in a moment"), false});
    }
  }

  void answer(const Reply& reply) {
    const auto& req = parser_->get();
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
    stream_.socket().shutdown(generic::socket::shutdown_send, ec);
    stream_.close();
  }

  Stream stream_;
  Shared& shared_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string target_;  // the admitted request's target in origin form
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

// Where a Unix socket may be bound: nothing there, or a socket file that no live service holds
// (left behind by one that was killed), which is removed.
tl::expected<void, std::string> clear_stale_socket(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return tl::unexpected("cannot use " + path + ": " + std::strerror(errno));
  }
  if (!S_ISSOCK(info.st_mode)) {
    return tl::unexpected(path + " exists and is not a socket; remove it or choose another path");
  }
  net::io_context io;
  local::socket probe(io);
  beast::error_code ec;
  probe.connect(local::endpoint(path), ec);
  if (!ec) {
    return tl::unexpected("another service already listens on " + path +
                          "; stop it first or choose another path");
  }
  if (ec != net::error::connection_refused) {
    return tl::unexpected("cannot use " + path + ": " + ec.message());
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return tl::unexpected("cannot remove the stale socket " + path + ": " + std::strerror(errno));
  }
  return {};
}

// The folder of a Unix socket must be the user's own and closed to others' writing: in a folder
// that others can write, another user could put a socket in its place, and the text would go there.
tl::expected<void, std::string> check_socket_folder(const std::string& path) {
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  if (folder.empty()) folder = ".";
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    return tl::unexpected("cannot use the folder " + folder + ": " + std::strerror(errno));
  }
  if (info.st_uid != ::geteuid()) {
    return tl::unexpected("refusing to listen in " + folder + ": it belongs to user " +
                          std::to_string(info.st_uid) + ", not to this user (" +
                          std::to_string(::geteuid()) +
                          "); use a folder of your own, such as $XDG_RUNTIME_DIR");
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return tl::unexpected("refusing to listen in " + folder + ": others can write to it (mode " +
                          mode + "), so another user could take the socket's place");
  }
  return {};
}

// A listening socket handed over by the service manager must be one this server can serve.
tl::expected<int, std::string> check_inherited_socket(int fd) {
  int type = 0;
  int listening = 0;
  socklen_t size = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) {
    return tl::unexpected("the inherited descriptor " + std::to_string(fd) +
                          " is not a socket: " + std::strerror(errno));
  }
  size = sizeof listening;
  if (type != SOCK_STREAM || ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 ||
      listening == 0) {
    return tl::unexpected("the inherited descriptor " + std::to_string(fd) +
                          " is not a listening stream socket");
  }
  sockaddr_storage address{};
  size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return tl::unexpected("the inherited socket " + std::to_string(fd) +
                          " has no address: " + std::strerror(errno));
  }
  return address.ss_family;
}

// Out of descriptors in the process or the system, or out of kernel memory: accepting again at
// once would fail the same way.
bool is_resource_shortage(const beast::error_code& ec) {
  return ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
         ec == net::error::no_memory ||
         (ec.category() == boost::system::system_category() && ec.value() == ENFILE);
}

}  // namespace

class HttpServer::Impl {
 public:
  Impl(ServerOptions options, const TextCorrector& corrector)
      : options_(std::move(options)),
        shared_{options_,
                corrector,
                options_.unix_socket.empty() ? host_policy_for_address(options_.address)
                                             : host_policy_for_unix_socket(),
                {},
                io_,
                nullptr,
                {}},
        io_(static_cast<int>(std::max<std::size_t>(options_.connection_threads, 1))),
        acceptor_(net::make_strand(io_)),
        backoff_(acceptor_.get_executor()),
        signals_(io_),
        work_(std::make_unique<WorkPool>(options_.threads, options_.max_queued)) {
    shared_.work = work_.get();
  }

  ~Impl() { remove_socket_file(); }

  tl::expected<void, std::string> listen() {
    if (options_.inherited_socket >= 0) return adopt_inherited();
    if (!options_.unix_socket.empty()) return listen_unix();
    beast::error_code ec;
    const auto address = net::ip::make_address(options_.address, ec);
    if (ec) return tl::make_unexpected("not an IP address: " + options_.address);
    const tcp::endpoint endpoint(address, options_.port);
    acceptor_.open(generic(endpoint.protocol()), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(generic::endpoint(endpoint), ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
      return tl::make_unexpected("cannot listen on " + options_.address + ":" +
                                 std::to_string(options_.port) + ": " + ec.message());
    }
    return {};
  }

  std::uint16_t port() const {
    beast::error_code ec;
    const auto endpoint = acceptor_.local_endpoint(ec);
    if (ec) return 0;
    const auto* address = endpoint.data();
    if (address->sa_family == AF_UNIX) return 0;
    if (address->sa_family == AF_INET6) {
      return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
  }

  std::string endpoint() const {
    beast::error_code ec;
    const auto endpoint = acceptor_.local_endpoint(ec);
    if (!ec && endpoint.data()->sa_family == AF_UNIX) {
      const auto* address = reinterpret_cast<const sockaddr_un*>(endpoint.data());
      const std::size_t length = endpoint.size() - offsetof(sockaddr_un, sun_path);
      return std::string(address->sun_path, ::strnlen(address->sun_path, length));
    }
    if (options_.inherited_socket >= 0) return "port " + std::to_string(port());
    return options_.address + ":" + std::to_string(port());
  }

  void run(OnSignals on_signals) {
    if (on_signals == OnSignals::stop) {
      signals_.add(SIGTERM);
      signals_.add(SIGINT);
      signals_.async_wait([this](beast::error_code ec, int) {
        if (!ec) stop();
      });
    }
    accept();
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < options_.connection_threads; ++i) {
      threads.emplace_back([this] { io_.run(); });
    }
    io_.run();
    for (auto& t : threads) t.join();
    remove_socket_file();
  }

  void stop() {
    net::post(acceptor_.get_executor(), [this] {
      if (shared_.stopping.exchange(true)) return;
      beast::error_code ec;
      acceptor_.close(ec);
      backoff_.cancel();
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
  // Serves the socket that the service manager made and listens on; it stays the manager's, so
  // the file is not removed at the end.
  tl::expected<void, std::string> adopt_inherited() {
    const auto family = check_inherited_socket(options_.inherited_socket);
    if (!family) return tl::make_unexpected(family.error());
    beast::error_code ec;
    acceptor_.assign(generic(*family, 0), options_.inherited_socket, ec);
    if (ec) return tl::make_unexpected("cannot serve the inherited socket: " + ec.message());
    return {};
  }

  tl::expected<void, std::string> listen_unix() {
    const std::string& path = options_.unix_socket;
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
      return tl::make_unexpected("the socket path is too long: " + path);
    }
    if (auto place = check_listening_place(options_); !place) return place;
    beast::error_code ec;
    const local::endpoint endpoint(path);
    acceptor_.open(generic(endpoint.protocol()), ec);
    if (!ec) {
      // Only the user may connect: the file is created 0600, with no moment at a wider mode.
      const mode_t old_mask = ::umask(0177);
      acceptor_.bind(generic::endpoint(endpoint), ec);
      ::umask(old_mask);
    }
    if (!ec) {
      struct stat info {};
      if (::stat(path.c_str(), &info) == 0) socket_inode_ = info.st_ino;
      acceptor_.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) return tl::make_unexpected("cannot listen on " + path + ": " + ec.message());
    return {};
  }

  // Removes the socket file this service created, unless another has taken its place since.
  void remove_socket_file() {
    if (!socket_inode_) return;
    struct stat info {};
    if (::lstat(options_.unix_socket.c_str(), &info) == 0 && info.st_ino == *socket_inode_) {
      ::unlink(options_.unix_socket.c_str());
    }
    socket_inode_.reset();
  }

  void accept() {
    acceptor_.async_accept(net::make_strand(io_),
                           [this](beast::error_code ec, generic::socket socket) {
                             if (shared_.stopping) return;
                             if (is_resource_shortage(ec)) return back_off(ec);
                             if (!ec) {
                               short_of_descriptors_ = false;
                               if (options_.unix_socket.empty())
                                 socket.set_option(tcp::no_delay(true), ec);
                               auto session = std::make_shared<Session>(std::move(socket), shared_);
                               shared_.registry.add(session);
                               session->start();
                             }
                             accept();
                           });
  }

  // The waiting connection stays queued, so accepting again at once would fail at once, and
  // the loop would spin: wait a little, and say so once per shortage.
  void back_off(const beast::error_code& ec) {
    if (!short_of_descriptors_) {
      short_of_descriptors_ = true;
      std::cerr << "tavro-correction-service: cannot accept connections (" << ec.message()
                << "); waiting until descriptors are free\n";
    }
    backoff_.expires_after(options_.accept_backoff);
    backoff_.async_wait([this](beast::error_code e) {
      if (!e && !shared_.stopping) accept();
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
  net::basic_socket_acceptor<generic, net::strand<net::io_context::executor_type>> acceptor_;
  net::basic_waitable_timer<std::chrono::steady_clock, net::wait_traits<std::chrono::steady_clock>,
                            net::strand<net::io_context::executor_type>>
      backoff_;
  net::signal_set signals_;
  std::unique_ptr<net::steady_timer> grace_;
  std::unique_ptr<net::steady_timer> poll_;
  std::optional<ino_t> socket_inode_;
  bool short_of_descriptors_ = false;  // touched only on the acceptor's strand
  // Last, so that it is gone first: its workers end before the loop they post answers to.
  std::unique_ptr<WorkPool> work_;
};

tl::expected<void, std::string> check_listening_place(const ServerOptions& options) {
  if (options.inherited_socket >= 0 || options.unix_socket.empty()) return {};
  if (auto folder = check_socket_folder(options.unix_socket); !folder) return folder;
  return clear_stale_socket(options.unix_socket);
}

HttpServer::HttpServer(ServerOptions options, const TextCorrector& corrector)
    : impl_(std::make_unique<Impl>(std::move(options), corrector)) {}

HttpServer::~HttpServer() = default;

tl::expected<void, std::string> HttpServer::listen() {
  return impl_->listen();
}
std::uint16_t HttpServer::port() const {
  return impl_->port();
}
std::string HttpServer::endpoint() const {
  return impl_->endpoint();
}
void HttpServer::run(OnSignals on_signals) {
  impl_->run(on_signals);
}
void HttpServer::stop() {
  impl_->stop();
}

}  // namespace tavro::service
