// The service over a real loopback socket, with a stand-in corrector so that no dictionary loads.
#include "http_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tavro::service {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using local = net::local::stream_protocol;
using generic = net::generic::stream_protocol;
using namespace std::chrono_literals;

// Upper-cases the text; "slow" makes it wait, to keep a request in flight.
class UpperCorrector : public TextCorrector {
 public:
  std::string correct(Language, std::string_view text, WorkDeadline) const override {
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

// Texts that begin with "hold" wait until release(), so that the workers can be kept busy;
// every other text is upper-cased at once. It records the last deadline it was given.
class GatedCorrector : public TextCorrector {
 public:
  std::string correct(Language, std::string_view text, WorkDeadline deadline) const override {
    std::unique_lock lock(mutex_);
    last_deadline_ = deadline;
    if (text.starts_with("hold")) {
      ++holding_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
      --holding_;
    }
    std::string out(text.substr(0, 8));
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }
  // Waits, at most 10 s, until `count` held texts are being corrected at once.
  bool wait_holding(int count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return holding_ == count; });
  }
  void release() const {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  WorkDeadline last_deadline() const {
    const std::lock_guard lock(mutex_);
    return last_deadline_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int holding_ = 0;
  mutable bool released_ = false;
  mutable WorkDeadline last_deadline_{};
};

class RunningServer {
 public:
  explicit RunningServer(const TextCorrector& corrector, ServerOptions options = {}) {
    options.port = 0;
    options.threads = 2;
    server_ = std::make_unique<HttpServer>(std::move(options), corrector);
    const auto listening = server_->listen();
    EXPECT_TRUE(listening) << (listening ? "" : listening.error());
    thread_ = std::thread([this] { server_->run(OnSignals::ignore); });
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
  explicit Client(std::uint16_t port) : socket_(io_), host_("127.0.0.1") {
    socket_.connect(generic::endpoint(tcp::endpoint(net::ip::make_address("127.0.0.1"), port)));
  }
  explicit Client(const std::filesystem::path& unix_socket) : socket_(io_), host_("localhost") {
    socket_.connect(generic::endpoint(local::endpoint(unix_socket.string())));
  }

  http::response<http::string_body> send(http::verb method, const std::string& target,
                                         const std::string& body, bool keep_alive = true) {
    http::request<http::string_body> req(method, target, 11);
    req.set(http::field::host, host_);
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
  generic::socket socket_;
  std::string host_;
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
              UpperCorrector().correct(Language::english, text, WorkDeadline::max()));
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
    client.send_raw("POST /correct HTTP/1.1\r\nHost: localhost\r\nContent-Length: 70000\r\n\r\n");
    const auto res = client.receive();
    EXPECT_EQ(res.result_int(), 413U);
    EXPECT_TRUE(client.closed_by_server());
  }
  {
    Client client(server.port());
    client.send_raw("GET /healthz HTTP/1.1\r\nHost: localhost\r\nX-Big: " + std::string(9000, 'a') +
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

// Corrections run on workers of their own: while every worker is busy, /healthz still answers,
// and a short text still finds a worker while long ones wait.
TEST(HttpServer, BusyCorrectionsHoldUpNeitherHealthNorShortTexts) {
  struct Case {
    std::string held_text;  // sent twice
    int running_at_once;    // how many of the two a worker takes
    std::string target;     // the request that must be answered meanwhile
    std::string body;
    std::string answer;
  };
  const std::string long_text = "hold" + std::string(2000, 'x');
  const std::vector<Case> cases = {
      {"hold", 2, "/healthz", "", R"({"status":"ok"})"},
      {long_text, 1, "/healthz", "", R"({"status":"ok"})"},
      {long_text, 1, "/correct", correct_body("kort"), R"({"correctedText":"KORT"})"},
  };
  for (const Case& c : cases) {
    const GatedCorrector corrector;
    RunningServer server(corrector);
    std::vector<std::future<http::response<http::string_body>>> held;
    for (int i = 0; i < 2; ++i) {
      held.push_back(std::async(std::launch::async, [&] {
        Client client(server.port());
        return client.send(http::verb::post, "/correct", correct_body(c.held_text));
      }));
    }
    ASSERT_TRUE(corrector.wait_holding(c.running_at_once)) << c.held_text.size();
    auto meanwhile = std::async(std::launch::async, [&] {
      Client client(server.port());
      const auto verb = c.body.empty() ? http::verb::get : http::verb::post;
      return client.send(verb, c.target, c.body);
    });
    // The limit only keeps a fault from hanging the test; the answer comes at once.
    const bool answered = meanwhile.wait_for(10s) == std::future_status::ready;
    corrector.release();
    ASSERT_TRUE(answered) << c.target << " waited behind " << c.held_text.size() << " bytes";
    EXPECT_EQ(meanwhile.get().body(), c.answer);
    for (auto& h : held) EXPECT_EQ(h.get().result_int(), 200U);
  }
}

// Each correction is given its budget, counted from when its request was read.
TEST(HttpServer, GivesEachCorrectionItsBudget) {
  const GatedCorrector corrector;
  ServerOptions options;
  options.work_budget = 1234ms;
  RunningServer server(corrector, options);
  Client client(server.port());
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(client.send(http::verb::post, "/correct", correct_body("abc")).result_int(), 200U);
  const auto after = std::chrono::steady_clock::now();
  EXPECT_GE(corrector.last_deadline(), before + 1234ms);
  EXPECT_LE(corrector.last_deadline(), after + 1234ms);
}

// Raw requests as clients and web pages send them, on one connection each.
TEST(HttpServer, AnswersOnlyItsOwnHostAndNoWebPage) {
  const UpperCorrector corrector;
  RunningServer server(corrector);
  const std::string body = correct_body("ok");
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  struct Case {
    const char* what;
    std::string head;  // without the blank line
    unsigned status;
  };
  const Case cases[] = {
      {"curl", "POST /correct HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: curl/7.88\r\n", 200},
      {"absolute-form target", "POST http://localhost:8790/correct HTTP/1.1\r\nHost: localhost\r\n",
       200},
      {"HTTP/1.0 without Host", "POST /correct HTTP/1.0\r\n", 200},
      {"HTTP/1.1 without Host", "POST /correct HTTP/1.1\r\n", 400},
      {"a rebound name", "POST /correct HTTP/1.1\r\nHost: attacker.example:8790\r\n", 421},
      {"a cross-site text/plain post",
       "POST /correct HTTP/1.1\r\nHost: 127.0.0.1:8790\r\nOrigin: https://attacker.example\r\n"
       "Content-Type: text/plain\r\n",
       403},
      {"a page on this machine", "POST /correct HTTP/1.1\r\nHost: localhost\r\nOrigin: null\r\n",
       403},
  };
  for (const Case& c : cases) {
    Client client(server.port());
    client.send_raw(c.head + length + "\r\n" + body);
    const auto res = client.receive();
    EXPECT_EQ(res.result_int(), c.status) << c.what << ": " << res.body();
    if (c.status == 200) {
      EXPECT_EQ(nlohmann::json::parse(res.body())["correctedText"], "OK") << c.what;
    } else {
      EXPECT_TRUE(client.closed_by_server()) << c.what;
    }
  }
}

TEST(HttpServer, AnswersExpectContinueBeforeTheBodyIsSent) {
  const UpperCorrector corrector;
  RunningServer server(corrector);
  Client client(server.port());
  const std::string body = correct_body("waited");
  client.send_raw(
      "POST /correct HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n");
  // The client sends its body only after the interim answer.
  EXPECT_EQ(client.receive().result_int(), 100U);
  client.send_raw(body);
  const auto res = client.receive();
  EXPECT_EQ(res.result_int(), 200U);
  EXPECT_EQ(nlohmann::json::parse(res.body())["correctedText"], "WAITED");
  // A refused request gets its final answer instead, and its body is never asked for.
  Client refused(server.port());
  refused.send_raw(
      "POST /correct HTTP/1.1\r\nHost: localhost\r\nOrigin: https://a.example\r\n"
      "Expect: 100-continue\r\nContent-Length: 10\r\n\r\n");
  EXPECT_EQ(refused.receive().result_int(), 403U);
}

// A private folder for one test's socket, removed afterwards.
class SocketFolder {
 public:
  SocketFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-sock-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~SocketFolder() { std::filesystem::remove_all(path_); }
  std::filesystem::path socket() const { return path_ / "service.sock"; }

 private:
  std::filesystem::path path_;
};

ServerOptions on_unix_socket(const std::filesystem::path& path) {
  ServerOptions options;
  options.unix_socket = path.string();
  return options;
}

// A socket folder that another user owns, or that others may write, is refused: another user
// could have put a socket there first, or replace the service's. The user's own closed folder,
// and one others may only read, serve.
TEST(HttpServer, ListensOnlyInAFolderOfTheUsersOwn) {
  struct Case {
    mode_t mode;
    bool other_owner;
    std::string refusal;  // empty: the service listens
  };
  const std::vector<Case> cases = {
      {0700, false, ""},
      {0755, false, ""},
      {0777, false, "others can write to it (mode 0777)"},
      {01777, false, "others can write to it (mode 1777)"},
      {0770, false, "others can write to it (mode 0770)"},
      {0700, true, "it belongs to user 65534, not to this user"},
  };
  const UpperCorrector corrector;
  for (const Case& c : cases) {
    if (c.other_owner && ::geteuid() != 0) continue;  // only root can give a folder away
    const SocketFolder folder;
    const auto dir = folder.socket().parent_path();
    ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
    if (c.other_owner) {
      ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    }
    HttpServer server(on_unix_socket(folder.socket()), corrector);
    const auto listening = server.listen();
    if (c.refusal.empty()) {
      EXPECT_TRUE(listening) << std::oct << c.mode << ": " << listening.error();
      continue;
    }
    ASSERT_FALSE(listening) << std::oct << c.mode;
    EXPECT_NE(listening.error().find("refusing to listen in " + dir.string() + "/: " + c.refusal),
              std::string::npos)
        << listening.error();
    EXPECT_FALSE(std::filesystem::exists(folder.socket()));
  }
}

// A socket that the service manager made and handed over is served as it is, and stays in place
// when the service stops; a descriptor that is no listening socket is refused.
TEST(HttpServer, ServesASocketHandedOverByTheServiceManager) {
  const UpperCorrector corrector;
  const SocketFolder folder;
  net::io_context io;
  local::acceptor manager(io, local::endpoint(folder.socket().string()));
  ServerOptions options;
  options.inherited_socket = ::dup(manager.native_handle());
  {
    RunningServer server(corrector, options);
    Client client(folder.socket());
    const auto res = client.send(http::verb::post, "/correct", correct_body("abc"));
    EXPECT_EQ(res.result_int(), 200U);
    EXPECT_EQ(nlohmann::json::parse(res.body())["correctedText"], "ABC");
  }
  EXPECT_TRUE(std::filesystem::exists(folder.socket()));

  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  local::socket unconnected(io, local());
  for (const int fd : {pipe_ends[0], unconnected.native_handle()}) {
    ServerOptions bad;
    bad.inherited_socket = ::dup(fd);
    HttpServer server(bad, corrector);
    const auto refused = server.listen();
    ASSERT_FALSE(refused) << fd;
    EXPECT_NE(refused.error().find("the inherited descriptor"), std::string::npos)
        << refused.error();
    ::close(bad.inherited_socket);
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST(HttpServer, ServesItsUserOverAPrivateUnixSocket) {
  const UpperCorrector corrector;
  const SocketFolder folder;
  {
    RunningServer server(corrector, on_unix_socket(folder.socket()));
    struct stat info {};
    ASSERT_EQ(::stat(folder.socket().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    Client client(folder.socket());
    const auto res = client.send(http::verb::post, "/correct", correct_body("abc"));
    EXPECT_EQ(res.result_int(), 200U);
    EXPECT_EQ(nlohmann::json::parse(res.body())["correctedText"], "ABC");
    // Over the socket the service is "localhost" and nothing else.
    Client by_address(folder.socket());
    by_address.send_raw("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(by_address.receive().result_int(), 421U);

    // A second service on the same path refuses to start and leaves the first one serving.
    HttpServer second(on_unix_socket(folder.socket()), corrector);
    const auto refused = second.listen();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("already listens on " + folder.socket().string()),
              std::string::npos)
        << refused.error();
    EXPECT_EQ(Client(folder.socket()).send(http::verb::get, "/healthz", "").result_int(), 200U);
  }
  // A stopped service removes its socket file.
  EXPECT_FALSE(std::filesystem::exists(folder.socket()));
}

TEST(HttpServer, ReplacesAStaleSocketButNoOtherFile) {
  const UpperCorrector corrector;
  const SocketFolder folder;
  {
    // What a killed service leaves behind: a socket file with nobody listening.
    net::io_context io;
    local::acceptor left_behind(io, local::endpoint(folder.socket().string()));
  }
  ASSERT_TRUE(std::filesystem::is_socket(folder.socket()));
  {
    RunningServer server(corrector, on_unix_socket(folder.socket()));
    EXPECT_EQ(Client(folder.socket()).send(http::verb::get, "/healthz", "").result_int(), 200U);
  }
  std::ofstream(folder.socket()) << "the user's file";
  HttpServer server(on_unix_socket(folder.socket()), corrector);
  const auto refused = server.listen();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("is not a socket"), std::string::npos) << refused.error();
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.socket()));
}

// CPU seconds that process <pid> has used, from /proc.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Out of descriptors, the service waits instead of spinning on accept, says so once, and serves
// again once connections close. It runs in a child with a low descriptor limit, which this test
// process must not share.
TEST(HttpServer, WaitsWhenOutOfDescriptorsAndRecovers) {
  int port_pipe[2];
  int log_pipe[2];
  ASSERT_EQ(::pipe(port_pipe), 0);
  ASSERT_EQ(::pipe(log_pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(log_pipe[1], STDERR_FILENO);
    const UpperCorrector corrector;
    ServerOptions options;
    options.port = 0;
    options.threads = 1;
    HttpServer server(options, corrector);
    if (!server.listen()) ::_exit(3);
    // Room for the descriptors already open and a handful of connections.
    const rlimit limit{40, 40};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(4);
    const std::uint16_t port = server.port();
    if (::write(port_pipe[1], &port, sizeof port) != sizeof port) ::_exit(5);
    server.run(OnSignals::stop);
    ::_exit(0);
  }
  ::close(port_pipe[1]);
  ::close(log_pipe[1]);
  std::uint16_t port = 0;
  ASSERT_EQ(::read(port_pipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));

  // Hold connections until the service can take no more; the last ones wait in its queue.
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 60; ++i) held.push_back(std::make_unique<Client>(port));
  const double cpu_before = cpu_seconds(child);
  std::this_thread::sleep_for(1500ms);
  const double cpu_used = cpu_seconds(child) - cpu_before;
  // A spinning accept loop burns a whole core; waiting costs next to nothing.
  EXPECT_LT(cpu_used, 0.4) << "the accept loop spins while out of descriptors";

  held.clear();
  Client after(port);
  const auto res = after.send(http::verb::post, "/correct", correct_body("back"));
  EXPECT_EQ(res.result_int(), 200U);
  EXPECT_EQ(nlohmann::json::parse(res.body())["correctedText"], "BACK");

  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string log;
  char chunk[1024];
  for (ssize_t got; (got = ::read(log_pipe[0], chunk, sizeof chunk)) > 0;) log.append(chunk, got);
  ::close(port_pipe[0]);
  ::close(log_pipe[0]);
  const std::string line = "cannot accept connections (Too many open files)";
  const auto first = log.find(line);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged more than once:\n" << log;
}

}  // namespace
}  // namespace tavro::service
