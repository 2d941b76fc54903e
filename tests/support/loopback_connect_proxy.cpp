#include "loopback_connect_proxy.h"

#include <array>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>  // Asio 1.74 uses std::exchange without including it

#include <boost/asio.hpp>

namespace tavro::test_support {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

}  // namespace

struct LoopbackConnectProxy::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<std::string> targets;

  void accept();
};

namespace {

// Copies everything from one socket to the other until either side closes.
void relay(const std::shared_ptr<tcp::socket>& from, const std::shared_ptr<tcp::socket>& to) {
  auto buffer = std::make_shared<std::array<char, 16384>>();
  from->async_read_some(asio::buffer(*buffer), [from, to, buffer](auto ec, std::size_t n) {
    if (ec) {
      boost::system::error_code ignored;
      to->shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    asio::async_write(*to, asio::buffer(buffer->data(), n), [from, to, buffer](auto e, auto) {
      if (!e) relay(from, to);
    });
  });
}

class Tunnel : public std::enable_shared_from_this<Tunnel> {
 public:
  Tunnel(LoopbackConnectProxy::State& proxy, tcp::socket client)
      : proxy_(proxy),
        client_(std::make_shared<tcp::socket>(std::move(client))),
        server_(std::make_shared<tcp::socket>(proxy.io)) {}

  void start() {
    asio::async_read_until(*client_, head_, "\r\n\r\n",
                           [self = shared_from_this()](auto ec, std::size_t) {
                             if (!ec) self->on_head();
                           });
  }

 private:
  void on_head() {
    std::istream in(&head_);
    std::string method, target;
    in >> method >> target;
    if (method != "CONNECT") return refuse("405 Method Not Allowed");
    {
      const std::lock_guard lock(proxy_.mutex);
      proxy_.targets.push_back(target);
    }
    const auto colon = target.rfind(':');
    boost::system::error_code ec;
    server_->connect(
        tcp::endpoint(asio::ip::make_address(target.substr(0, colon), ec),
                      static_cast<unsigned short>(std::stoi(target.substr(colon + 1)))),
        ec);
    if (ec) return refuse("502 Bad Gateway");
    // Real proxies add headers of their own to the answer.
    static const std::string kEstablished =
        "HTTP/1.1 200 Connection established\r\nProxy-Agent: test-proxy\r\n\r\n";
    asio::async_write(*client_, asio::buffer(kEstablished),
                      [self = shared_from_this()](auto e, auto) {
                        if (e) return;
                        relay(self->client_, self->server_);
                        relay(self->server_, self->client_);
                      });
  }

  void refuse(const std::string& status) {
    auto answer = std::make_shared<std::string>("HTTP/1.1 " + status + "\r\n\r\n");
    asio::async_write(*client_, asio::buffer(*answer), [answer](auto, auto) {});
  }

  LoopbackConnectProxy::State& proxy_;
  std::shared_ptr<tcp::socket> client_;
  std::shared_ptr<tcp::socket> server_;
  asio::streambuf head_;
};

}  // namespace

void LoopbackConnectProxy::State::accept() {
  acceptor.async_accept([this](auto ec, tcp::socket socket) {
    if (ec) return;
    std::make_shared<Tunnel>(*this, std::move(socket))->start();
    accept();
  });
}

LoopbackConnectProxy::LoopbackConnectProxy() : state_(std::make_shared<State>()) {
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  state_->accept();
  state_->thread = std::thread([state = state_] { state->io.run(); });
}

LoopbackConnectProxy::~LoopbackConnectProxy() {
  state_->io.stop();
  state_->thread.join();
}

std::string LoopbackConnectProxy::url() const {
  return "http://127.0.0.1:" + std::to_string(state_->acceptor.local_endpoint().port());
}

std::vector<std::string> LoopbackConnectProxy::targets() const {
  const std::lock_guard lock(state_->mutex);
  return state_->targets;
}

}  // namespace tavro::test_support
