// The service over a real loopback socket, with a stand-in corrector so that no dictionary loads.
#include "http_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace tavro::service {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Upper-cases the text; "slow" makes it wait, to keep a request in flight.
class UpperCorrector : public TextCorrector {
 public:
  std::string correct(Language, std::string_view text) const override {
    if (text == "slow") {
      started.store(true);
      std::this_thread::sleep_for(400ms);
    }
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }
  mutable std::atomic<bool> started{false};
};

class RunningServer {
 public:
  explicit RunningServer(const TextCorrector& corrector, ServerOptions options = {}) {
    options.port = 0;
    options.threads = 2;
    server_ = std::make_unique<HttpServer>(options, corrector);
    const auto listening = server_->listen();
    EXPECT_TRUE(listening) << (listening ? "" : listening.error());
    thread_ = std::thread([this] { server_->run(false); });
  }
  ~RunningServer() { stop(); }
  void stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }
  std::uint16_t port() const { return server_->port(); }

 private:
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
};

class Client {
 public:
  explicit Client(std::uint16_t port) : socket_(io_) {
    socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  }

  http::response<http::string_body> send(http::verb method, const std::string& target,
                                         const std::string& body, bool keep_alive = true) {
    http::request<http::string_body> req(method, target, 11);
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/json");
    req.keep_alive(keep_alive);
    req.body() = body;
    req.prepare_payload();
    http::write(socket_, req);
    return receive();
  }

  void send_raw(const std::string& bytes) { net::write(socket_, net::buffer(bytes)); }

  http::response<http::string_body> receive() {
    http::response_parser<http::string_body> parser;
    parser.body_limit(1 << 20);
    http::read(socket_, buffer_, parser);
    return parser.release();
  }

  // True when the server has closed the connection.
  bool closed_by_server() {
    beast::error_code ec;
    char byte = 0;
    socket_.read_some(net::buffer(&byte, 1), ec);
    return ec == net::error::eof || ec == net::error::connection_reset;
  }

 private:
  net::io_context io_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
};

std::string correct_body(const std::string& text) {
  return nlohmann::json{{"language", "en"}, {"text", text}}.dump();
}

TEST(HttpServer, CorrectsAndKeepsTheConnectionAlive) {
  const UpperCorrector corrector;
  RunningServer server(corrector);
  Client client(server.port());
  for (const char* text : {"abc", "ø\nx", ""}) {
    const auto res = client.send(http::verb::post, "/correct", correct_body(text));
    EXPECT_EQ(res.result_int(), 200U);
    EXPECT_EQ(res[http::field::content_type], "application/json; charset=utf-8");
    EXPECT_EQ(nlohmann::json::parse(res.body())["correctedText"],
              UpperCorrector().correct(Language::english, text));
  }
  EXPECT_EQ(client.send(http::verb::get, "/healthz", "").result_int(), 200U);
}

TEST(HttpServer, AnswersBadInputAndKeepsServing) {
  const UpperCorrector corrector;
  RunningServer server(corrector);
  struct Case {
    http::verb method;
    std::string target;
    std::string body;
    unsigned status;
  };
  const std::vector<Case> cases{
      {http::verb::post, "/correct", "{bad", 400},
      {http::verb::post, "/correct", R"({"language":"fr","text":"x"})", 422},
      {http::verb::post, "/correct", R"({"language":"en"})", 400},
      {http::verb::post, "/correct", correct_body(std::string(10001, 'a')), 413},
      {http::verb::get, "/correct", "", 405},
      {http::verb::get, "/nothing", "", 404},
  };
  Client client(server.port());
  for (const Case& c : cases) {
    const auto res = client.send(c.method, c.target, c.body);
    EXPECT_EQ(res.result_int(), c.status) << c.target << " " << c.body.substr(0, 40);
    EXPECT_TRUE(nlohmann::json::parse(res.body(), nullptr, false).contains("error")) << res.body();
  }
  // The same connection still serves a good request after every refusal.
  EXPECT_EQ(client.send(http::verb::post, "/correct", correct_body("ok")).result_int(), 200U);
}

TEST(HttpServer, RefusesOversizedBodiesAndHeadersThenCloses) {
  const UpperCorrector corrector;
  RunningServer server(corrector);
  {
    Client client(server.port());
    // Announced size over the cap: refused before the body is read.
    client.send_raw("POST /correct HTTP/1.1\r\nHost: x\r\nContent-Length: 70000\r\n\r\n");
    const auto res = client.receive();
    EXPECT_EQ(res.result_int(), 413U);
    EXPECT_TRUE(client.closed_by_server());
  }
  {
    Client client(server.port());
    client.send_raw("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'a') +
                    "\r\n\r\n");
    EXPECT_EQ(client.receive().result_int(), 431U);
  }
  {
    Client client(server.port());
    client.send_raw("NOT HTTP AT ALL\r\n\r\n");
    EXPECT_EQ(client.receive().result_int(), 400U);
  }
  Client after(server.port());
  EXPECT_EQ(after.send(http::verb::get, "/healthz", "").result_int(), 200U);
}

TEST(HttpServer, ClosesAnIdleConnectionAfterItsTimeOut) {
  const UpperCorrector corrector;
  ServerOptions options;
  options.idle_timeout = 1s;
  RunningServer server(corrector, options);
  Client client(server.port());
  EXPECT_EQ(client.send(http::verb::get, "/healthz", "").result_int(), 200U);
  EXPECT_TRUE(client.closed_by_server());  // blocks until the server's time-out closes it
}

TEST(HttpServer, ServesConcurrentClientsEachTheirOwnAnswer) {
  const UpperCorrector corrector;
  RunningServer server(corrector);
  constexpr int kClients = 16;
  constexpr int kRequests = 25;
  std::vector<std::future<int>> results;
  for (int c = 0; c < kClients; ++c) {
    results.push_back(std::async(std::launch::async, [&, c] {
      Client client(server.port());
      int right = 0;
      for (int r = 0; r < kRequests; ++r) {
        const std::string text = "client " + std::to_string(c) + " request " + std::to_string(r);
        const auto res = client.send(http::verb::post, "/correct", correct_body(text));
        std::string expected = text;
        for (char& ch : expected)
          ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (res.result_int() == 200 &&
            nlohmann::json::parse(res.body())["correctedText"] == expected) {
          ++right;
        }
      }
      return right;
    }));
  }
  for (auto& r : results) EXPECT_EQ(r.get(), kRequests);
}

TEST(HttpServer, StopFinishesTheRequestUnderWay) {
  const UpperCorrector corrector;
  RunningServer server(corrector);
  Client idle(server.port());
  EXPECT_EQ(idle.send(http::verb::get, "/healthz", "").result_int(), 200U);
  auto in_flight = std::async(std::launch::async, [&] {
    Client client(server.port());
    return client.send(http::verb::post, "/correct", correct_body("slow"));
  });
  while (!corrector.started.load()) std::this_thread::sleep_for(5ms);
  server.stop();  // returns once the slow request has been answered
  const auto res = in_flight.get();
  EXPECT_EQ(res.result_int(), 200U);
  EXPECT_EQ(nlohmann::json::parse(res.body())["correctedText"], "SLOW");
  EXPECT_FALSE(res.keep_alive());
  EXPECT_TRUE(idle.closed_by_server());
}

}  // namespace
}  // namespace tavro::service
