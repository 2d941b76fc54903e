/*
 * Exercises correct_text, which posts {"language","text"} to the backend's /correct path over
 * HTTP, HTTPS, a proxy or a Unix socket and returns the corrected text or an error text, logging
 * each call in the app's log folder. Loopback servers with canned responses check each kind of
 * answer and what is logged, and PageCalls sends the same command through a command table as the
 * page does. For Unix sockets, the code checks that the runtime folder and the listening process
 * belong to the user before sending, and starts the user's own service when nothing listens. The
 * last test checks that no failure path leaves the user's text in an error, the log or an exported
 * report.
 */
#include "core/correction/correction_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include <boost/asio.hpp>

#include "core/commands/command_table.h"
#include "core/commands/host_command_bodies.h"
#include "core/config/app_config.h"
#include "core/correction/status_text.h"
#include "loopback_connect_proxy.h"
#include "loopback_http_server.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_key_injector.h"

namespace tavro::correction {
namespace {

namespace fs = std::filesystem;
using test_support::CannedResponse;
using test_support::LoopbackHttpServer;
using test_support::ReceivedRequest;
using Delivery = CannedResponse::Delivery;
using ::testing::StartsWith;

// These are the error prefixes correct_text uses; the tests compare errors against them instead of
// repeating the texts.
const std::string kNoText = "Backend returnerede ikke nogen rettet tekst";
const std::string kContact = "Kunne ikke kontakte backend: ";
const std::string kUnreadable = "Kunne ikke læse backend-svar: ";
// Every wait is bounded by this, so a hung call fails the test instead of blocking it.
constexpr auto kPatience = std::chrono::seconds(20);

// Earlier runs' folders are removed first, so any log line counted here was written by this run.
fs::path fresh_dir(const std::string& name) {
  fs::path dir = fs::path(::testing::TempDir()) / "correction" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A missing log file yields no lines, which the callers' size checks then report.
std::vector<std::string> log_lines(const fake::FakeFolders& folders) {
  std::ifstream in(*folders.app_log_dir() / "logs" / "tavro.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The message part of a log line, after checking the timestamp in front of it.
std::string message_of(const std::string& line) {
  // A line is "date time | message"; a line without the stamp comes back prefixed, so a comparison
  // against the message alone fails and shows the raw line.
  static const std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| (.*)$)");
  std::smatch match;
  if (!std::regex_match(line, match, stamped)) return "<no timestamp> " + line;
  return match[1];
}

// The same canned response is returned for every request the server gets.
LoopbackHttpServer answering(const CannedResponse& response) {
  return LoopbackHttpServer([response](const ReceivedRequest&) { return response; });
}

CannedResponse json_200(std::string body) {
  return {.status = 200, .body = std::move(body)};
}

struct ResponseCase {
  const char* name;
  CannedResponse response;
  tl::expected<std::string, std::string> answer;  // an error ending in "…" is a prefix
  const char* status_logged;
};

bool matches(const tl::expected<std::string, std::string>& actual,
             const tl::expected<std::string, std::string>& expected) {
  if (actual.has_value() != expected.has_value()) return false;
  if (actual) return *actual == *expected;
  const auto& want = expected.error();
  // The ellipsis is three bytes in UTF-8, so dropping them leaves the prefix: an expected
  // kUnreadable + "…" matches any error that starts with kUnreadable.
  if (want.ends_with("…")) return actual.error().starts_with(want.substr(0, want.size() - 3));
  return actual.error() == want;
}

TEST(CorrectTextTest, AnswersEachKindOfResponse) {
  const std::string html = "<html><body>Bad gateway</body></html>";
  // Any 2xx with a JSON object whose correctedText is a string succeeds, even when the string is
  // empty. Valid JSON that lacks a string correctedText, including an array, gives the no-text
  // error. An empty, non-JSON or oversized body gives the unreadable error. Other statuses fail
  // with their status text without the body being read, and a redirect is not followed.
  const ResponseCase cases[] = {
      {"plain success", json_200(R"({"correctedText":"Hej verden","note":1})"), "Hej verden",
       "200 OK"},
      {"escapes undone", json_200(R"({"correctedText":"\u00e6\u00f8\u00e5 \"q\"\n"})"),
       "æøå \"q\"\n", "200 OK"},
      {"empty corrected text", json_200(R"({"correctedText":""})"), "", "200 OK"},
      {"null", json_200(R"({"correctedText":null})"), tl::unexpected(kNoText), "200 OK"},
      {"number", json_200(R"({"correctedText":42})"), tl::unexpected(kNoText), "200 OK"},
      {"member missing", json_200(R"({"text":"x"})"), tl::unexpected(kNoText), "200 OK"},
      {"array body", json_200(R"(["correctedText","x"])"), tl::unexpected(kNoText), "200 OK"},
      {"created", {.status = 201, .body = R"({"correctedText":"ny"})"}, "ny", "201 Created"},
      {"no content", {.status = 204}, tl::unexpected(kUnreadable + "…"), "204 No Content"},
      {"html page",
       {.status = 200, .body = html, .content_type = "text/html"},
       tl::unexpected(kUnreadable + "…"),
       "200 OK"},
      // The head declares a body that never comes: reading it would hang the call.
      {"server error",
       {.status = 500, .body = std::string(1000, 'x'), .delivery = Delivery::kHeadOnly},
       tl::unexpected(std::string("Backend returnerede fejl: 500 Internal Server Error")),
       "500 Internal Server Error"},
      {"unregistered status",
       {.status = 599, .body = std::string(1000, 'x'), .delivery = Delivery::kHeadOnly},
       tl::unexpected(std::string("Backend returnerede fejl: 599 <unknown status code>")),
       "599 <unknown status code>"},
      {"redirect not followed",
       {.status = 307,
        .body = R"({"correctedText":"moved"})",
        .extra_headers = "Location: /elsewhere\r\n"},
       tl::unexpected(std::string("Backend returnerede fejl: 307 Temporary Redirect")),
       "307 Temporary Redirect"},
      {"endless body",
       json_200(R"({"correctedText":")" + std::string(kMaxResponseBodyBytes, 'a') + "\"}"),
       tl::unexpected(kUnreadable + "…"), "200 OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes to a fresh log, so its lines can be counted from the start.
    fake::FakeFolders folders(fresh_dir("table"));
    // Declared before the server: should the call hang, the server's end releases it first.
    std::future<tl::expected<std::string, std::string>> answer;
    auto server = answering(c.response);
    // folders is captured by reference and outlives the future; the URL is copied.
    answer = std::async(std::launch::async, [&folders, url = server.base_url()] {
      return correct_text(folders, {url, std::nullopt}, "tekst", "da");
    });
    ASSERT_EQ(answer.wait_for(kPatience), std::future_status::ready);
    const auto result = answer.get();
    EXPECT_TRUE(matches(result, c.answer))
        << (result ? "value: " + *result : "error: " + result.error());
    // There is one request per call: no retry, and the redirect was not followed.
    EXPECT_EQ(server.requests().size(), 1u);

    const auto lines = log_lines(folders);
    ASSERT_GE(lines.size(), 2u);
    // The start line gives the text's length: "tekst" is 5 bytes.
    EXPECT_EQ(message_of(lines[0]), "Native correct_text start: length=5");
    EXPECT_THAT(message_of(lines[1]),
                ::testing::MatchesRegex("Native backend response received after [0-9]+ ms, "
                                        "status=.*"));
    // The status is logged with its phrase from status_text, failures included.
    EXPECT_TRUE(message_of(lines[1]).ends_with(std::string("status=") + c.status_logged))
        << lines[1];
    // A third, timing line is written only when the call succeeds; on a failure the log stops
    // after the response line.
    if (result) {
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_THAT(message_of(lines[2]),
                  ::testing::MatchesRegex("Native correct_text done: total=[0-9]+ ms, "
                                          "json=[0-9]+ ms"));
    } else {
      EXPECT_EQ(lines.size(), 2u);
    }
  }
}

TEST(CorrectTextTest, RefusedConnectionIsAContactErrorAndLogsOnlyTheStart) {
  fake::FakeFolders folders(fresh_dir("refused"));
  // Nothing listens on the unused loopback port, so the connection is refused.
  const std::string url =
      "http://127.0.0.1:" + std::to_string(test_support::unused_loopback_port());
  const auto answer = correct_text(folders, {url, std::nullopt}, "æøå", "en");
  ASSERT_FALSE(answer.has_value());
  EXPECT_THAT(answer.error(), StartsWith(kContact));
  // The error carries the client's own description after the prefix, not just the prefix.
  EXPECT_GT(answer.error().size(), kContact.size()) << "the client's description is missing";
  const auto lines = log_lines(folders);
  ASSERT_EQ(lines.size(), 1u);
  // The length counts bytes: "æøå" is 6 bytes in UTF-8.
  EXPECT_EQ(message_of(lines[0]), "Native correct_text start: length=6");
}

TEST(CorrectTextTest, PostsACompactBodyWithLanguageBeforeText) {
  fake::FakeFolders folders(fresh_dir("body"));
  auto server = answering(json_200(R"({"correctedText":"ok"})"));
  const std::string text = " æøå \"citat\"\n\ttab ";  // sent unchanged, not trimmed
  ASSERT_EQ(correct_text(folders, {server.base_url(), std::nullopt}, text, "da"), "ok");
  // An unknown language code is passed on as given, and the call still succeeds.
  ASSERT_TRUE(correct_text(folders, {server.base_url(), std::nullopt}, "x", "klingon"));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/correct");
  EXPECT_EQ(requests[0].content_type, "application/json");
  // The body is compact JSON with "language" before "text"; quotes and control characters are
  // escaped, while the non-ASCII letters stay raw UTF-8.
  EXPECT_EQ(requests[0].body, R"({"language":"da","text":" æøå \"citat\"\n\ttab "})");
  EXPECT_EQ(requests[1].body, R"({"language":"klingon","text":"x"})");
  EXPECT_EQ(message_of(log_lines(folders)[0]),
            "Native correct_text start: length=" + std::to_string(text.size()));
}

TEST(CorrectTextTest, ConcurrentCallsEachGetTheirOwnAnswer) {
  fake::FakeFolders folders(fresh_dir("concurrent"));
  // Neither answer leaves before both requests are in, so serialised calls would never finish.
  LoopbackHttpServer server([](const ReceivedRequest& request) {
    // Each answer echoes its own request's text with "!" added, so crossed answers would show.
    const auto text = nlohmann::json::parse(request.body).at("text").get<std::string>();
    return CannedResponse{.body = nlohmann::json{{"correctedText", text + "!"}}.dump(),
                          .after_requests = 2};
  });
  const CorrectionOptions options{server.base_url(), std::nullopt};
  auto first =
      std::async(std::launch::async, [&] { return correct_text(folders, options, "en", "da"); });
  auto second =
      std::async(std::launch::async, [&] { return correct_text(folders, options, "to", "da"); });
  ASSERT_EQ(first.wait_for(kPatience), std::future_status::ready);
  ASSERT_EQ(second.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(first.get(), "en!");
  EXPECT_EQ(second.get(), "to!");
  // Two successful calls write three lines each.
  EXPECT_EQ(log_lines(folders).size(), 6u);
}

// Sends correct_text through the command table as the page would, on one thread per call.
class PageCalls {
 public:
  // Each instance owns its injector, bodies, state and thread-per-task runner. Members are
  // initialised in declaration order, so table_ is built after everything it refers to.
  PageCalls(tavro::AppHandle& app, const std::string& backend_url)
      : bodies_({injector_, [](std::chrono::milliseconds) {}, backend_url}),
        table_(bodies_, app, state_, runner_) {}

  std::future<commands::CommandResult> call(std::string_view name, const nlohmann::json& args) {
    // The promise sits behind a shared pointer because the callback is copied into the table and
    // can run on the runner's thread after call returns.
    auto promise = std::make_shared<std::promise<commands::CommandResult>>();
    auto answer = promise->get_future();
    table_.dispatch(name, args,
                    [promise](commands::CommandResult r) { promise->set_value(std::move(r)); });
    return answer;
  }
  std::future<commands::CommandResult> correct(const std::string& text) {
    // The page's correct_text command takes the text and a language as arguments.
    return call("correct_text", {{"text", text}, {"language", "da"}});
  }

 private:
  fake::FakeKeyInjector injector_;
  commands::HostCommandBodies bodies_;
  StateRegistry state_;
  // Each dispatched call gets a thread of its own, which is what lets a later call pass the stuck
  // ones in the test below.
  ThreadPerTaskRunner runner_;
  commands::CommandTable table_;
};

TEST(CorrectTextTest, StuckRequestsDoNotHoldBackALaterOne) {
  fake::FakeApp app(fresh_dir("stuck"));
  // The silent server takes requests and never answers; it lives on the heap so the test can
  // destroy it while calls wait.
  auto silent = std::make_unique<LoopbackHttpServer>(
      [](const ReceivedRequest&) { return CannedResponse{.delivery = Delivery::kSilent}; });
  auto healthy = answering(json_200(R"({"correctedText":"svar"})"));
  PageCalls to_silent(app.handle, silent->base_url());
  PageCalls to_healthy(app.handle, healthy.base_url());

  std::vector<std::future<commands::CommandResult>> stuck;
  stuck.reserve(8);
  for (int i = 0; i < 8; ++i) stuck.push_back(to_silent.correct("tekst " + std::to_string(i)));
  // All eight requests must be in flight at the server before the ninth is sent.
  ASSERT_TRUE(silent->wait_for_requests(8, kPatience));

  // The ninth goes to another server through another table; if calls queued behind each other, it
  // would never finish.
  auto ninth = to_healthy.correct("niende");
  ASSERT_EQ(ninth.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(ninth.get(), commands::CommandResult("svar"));
  for (auto& call : stuck) {
    // A zero wait only checks the state: every stuck call is still open.
    EXPECT_EQ(call.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  }

  // Closing the silent server's connections ends the stuck calls before their bodies go away.
  silent.reset();
  for (auto& call : stuck) {
    ASSERT_EQ(call.wait_for(kPatience), std::future_status::ready);
    const auto answer = call.get();
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error(), StartsWith(kContact));
  }
}

// A loopback HTTPS service that answers "sikker", with a certificate of its own test authority,
// and the folders of the client that calls it.
struct SecureService {
  // Members are initialised in declaration order: the folder first, then its certificates, then
  // the client's folders, and last the server, which needs the server certificate.
  explicit SecureService(const std::string& name)
      : dir(fresh_dir(name)),
        certificates(test_support::make_test_certificates(dir / "pki")),
        folders(dir),
        server([](const ReceivedRequest&) { return json_200(R"({"correctedText":"sikker"})"); },
               certificates.server) {}
  // The options that trust the test authority.
  CorrectionOptions trusted() const { return {server.base_url(), certificates.ca_certificate}; }

  fs::path dir;
  test_support::TestCertificates certificates;
  fake::FakeFolders folders;
  LoopbackHttpServer server;
};

TEST(CorrectTextTest, HttpsNeedsACertificateTheClientTrusts) {
  SecureService service("https");

  EXPECT_EQ(correct_text(service.folders, service.trusted(), "x", "da"), "sikker");

  // Without the test authority the server's certificate is not trusted and nothing is sent.
  const auto untrusted =
      correct_text(service.folders, {service.server.base_url(), std::nullopt}, "x", "da");
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_THAT(untrusted.error(), StartsWith(kContact));
  // Only the trusted call's request arrived; the untrusted one stopped at the handshake before
  // sending.
  EXPECT_EQ(service.server.requests().size(), 1u);
}

// Each way in which the log refuses a line: the log command fails with a text, while the
// correction still answers.
TEST(CorrectTextTest, UnwritableLogFailsTheLogCommandButNotTheCorrection) {
  // Each setup turns a path the log needs into something it cannot write: the log path is a
  // folder, the logs folder is a file, or the log file is read-only.
  struct Setup {
    const char* name;
    std::function<void(const fs::path& log_dir)> spoil;
  };
  const Setup setups[] = {
      {"log is a folder",
       [](const fs::path& d) { fs::create_directories(d / "logs" / "tavro.log"); }},
      {"logs is a file",
       [](const fs::path& d) {
         fs::create_directories(d);
         std::ofstream(d / "logs") << "x";
       }},
      {"read-only log",
       [](const fs::path& d) {
         fs::create_directories(d / "logs");
         std::ofstream(d / "logs" / "tavro.log") << "old\n";
         fs::permissions(d / "logs" / "tavro.log", fs::perms::owner_read | fs::perms::group_read);
       }},
  };
  // One server serves all setups, while each setup gets a fresh app folder.
  auto server = answering(json_200(R"({"correctedText":"rettet"})"));
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.name);
    // Root writes through file modes, so a read-only file only refuses other users.
    if (std::string(setup.name) == "read-only log" && ::geteuid() == 0) continue;
    fake::FakeApp app(fresh_dir("unwritable"));
    setup.spoil(*app.folders.app_log_dir());
    PageCalls page(app.handle, server.base_url());

    auto logged = page.call("write_diagnostic_log", {{"message", "Copy started"}});
    ASSERT_EQ(logged.wait_for(kPatience), std::future_status::ready);
    const auto log_answer = logged.get();
    ASSERT_FALSE(log_answer.has_value());
    // The log command fails with a non-empty reason.
    EXPECT_FALSE(log_answer.error().empty());

    auto corrected = page.correct("rettes");
    ASSERT_EQ(corrected.wait_for(kPatience), std::future_status::ready);
    // The correction writes to the same log, yet it still returns the corrected text.
    EXPECT_EQ(corrected.get(), commands::CommandResult("rettet"));
  }
}

TEST(StatusTextTest, RegisteredCodesGetTheirPhraseOthersAreUnknown) {
  // Registered codes get their phrase, including 103 and 425; unregistered codes, 0 included, get
  // "<unknown status code>" after the number.
  const std::pair<long, const char*> cases[] = {
      {200, "200 OK"},
      {204, "204 No Content"},
      {404, "404 Not Found"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {103, "103 Early Hints"},
      {425, "425 Too Early"},
      {444, "444 <unknown status code>"},
      {499, "499 <unknown status code>"},
      {599, "599 <unknown status code>"},
      {299, "299 <unknown status code>"},
      {0, "0 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text);
}

// Sets an environment variable (or removes it, for nullopt) for one test.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value, if any, is copied before it is changed.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // The old value is put back, or the variable is removed when there was none.
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Copying is deleted so the restore runs once.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // The name is kept as a pointer, so it must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Users on school and office networks reach the service through their proxy; the proxy's own
// "200 Connection established" is not the service's answer.
TEST(CorrectTextTest, ReachesAnHttpsServiceThroughTheUsersProxy) {
  SecureService service("proxy");
  test_support::LoopbackConnectProxy proxy;
  // Only https_proxy is set; both spellings of no_proxy are removed, so the loopback address is
  // not exempted from the proxy.
  const ScopedEnvironment https_proxy("https_proxy", proxy.url());
  const ScopedEnvironment no_proxy("no_proxy", std::nullopt);
  const ScopedEnvironment no_proxy_upper("NO_PROXY", std::nullopt);

  const auto answer = correct_text(service.folders, service.trusted(), "x", "da");
  EXPECT_EQ(answer, "sikker") << (answer ? "" : answer.error());
  // The request went through the proxy, not around it.
  const std::string authority = service.server.base_url().substr(std::string("https://").size());
  // The proxy saw exactly one tunnel, and it went to this service.
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{authority});
  EXPECT_EQ(service.server.requests().size(), 1u);
  const auto lines = log_lines(service.folders);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(message_of(lines[1]).ends_with("status=200 OK")) << lines[1];
}

TEST(BackendOptionsTest, ResolvesTheBuildTimeSetting) {
  fake::FakeFolders folders("/base");
  const auto socket = backend_options("unix:tavro-correction-service.sock", folders);
  ASSERT_TRUE(socket) << socket.error();
  EXPECT_EQ(socket->unix_socket, fs::path("/base/runtime/tavro-correction-service.sock"));
  EXPECT_EQ(socket->base_url, "http://localhost");

  // An absolute socket path is used as it is.
  const auto absolute = backend_options("unix:/run/tavro.sock", folders);
  ASSERT_TRUE(absolute);
  EXPECT_EQ(absolute->unix_socket, fs::path("/run/tavro.sock"));

  // A network URL is kept as the base URL, with no socket.
  const auto networked = backend_options("https://api.tavro.example", folders);
  ASSERT_TRUE(networked);
  EXPECT_EQ(networked->base_url, "https://api.tavro.example");
  EXPECT_FALSE(networked->unix_socket);

  // Without a private runtime folder the text goes nowhere, and the user is told why.
  folders.runtime_error = "XDG_RUNTIME_DIR is not set";
  // When the runtime folder cannot be found, the options fail with the contact prefix and the
  // folder's reason.
  const auto missing = backend_options("unix:tavro-correction-service.sock", folders);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), kContact + "XDG_RUNTIME_DIR is not set");
}

// Answers one request on a Unix socket with a canned body, and keeps the request it received.
class UnixSocketResponder {
 public:
  // The acceptor binds and listens in the constructor, so the socket file exists as soon as the
  // object does; the thread then serves exactly one connection.
  UnixSocketResponder(const fs::path& path, std::string answer)
      : acceptor_(io_, boost::asio::local::stream_protocol::endpoint(path.string())) {
    thread_ = std::thread([this, answer = std::move(answer)] {
      boost::asio::local::stream_protocol::socket socket(io_);
      // accept blocks until a client connects, so the destructor waits until one request has
      // arrived.
      acceptor_.accept(socket);
      boost::asio::streambuf in;
      boost::system::error_code ec;
      // read_until may read past the blank line, so head below can already hold part or all of the
      // body.
      boost::asio::read_until(socket, in, "\r\n\r\n", ec);
      const std::string head(boost::asio::buffers_begin(in.data()),
                             boost::asio::buffers_end(in.data()));
      const auto length_at = head.find("Content-Length: ");
      // The body starts 4 bytes after the blank line begins, and the length value 16 characters
      // after "Content-Length: " begins. For example, with the blank line at 96 and a length of
      // 40, head_end is 100 and 140 bytes are needed; if 120 are buffered, 20 more are read.
      const std::size_t head_end = head.find("\r\n\r\n") + 4;
      const std::size_t length = std::stoul(head.substr(length_at + 16));
      if (head.size() < head_end + length) {
        boost::asio::read(socket, in,
                          boost::asio::transfer_exactly(head_end + length - head.size()), ec);
      }
      // The buffer now holds the head and the body, kept as the whole request.
      request_.assign(boost::asio::buffers_begin(in.data()), boost::asio::buffers_end(in.data()));
      const std::string response =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
          "Content-Length: " +
          std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer;
      boost::asio::write(socket, boost::asio::buffer(response), ec);
    });
  }
  ~UnixSocketResponder() {
    // Joining waits for the one connection, so a test that never connects would block here.
    if (thread_.joinable()) thread_.join();
  }
  // The whole request, once the answer has gone.
  std::string request() {
    // Joining first makes request_ complete, with the thread no longer writing it.
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  boost::asio::io_context io_;
  boost::asio::local::stream_protocol::acceptor acceptor_;
  std::thread thread_;
  std::string request_;
};

// The bundled service is reached over the user's own socket; a listener of another user on the
// old loopback port receives nothing, with or without the user's service running.
TEST(CorrectTextTest, TheBuiltInBackendIsTheUsersOwnSocket) {
  const auto dir = fresh_dir("own_socket");
  fake::FakeFolders folders(dir);
  fs::create_directories(dir / "runtime");
  boost::asio::io_context io;
  // Stands in for another user's listener on the loopback port named above; if binding fails, the
  // port is in use and nothing is watched.
  boost::asio::ip::tcp::acceptor other_user(io);
  boost::system::error_code busy;
  other_user.open(boost::asio::ip::tcp::v4());
  other_user.bind({boost::asio::ip::make_address("127.0.0.1"), 8790}, busy);
  if (!busy) other_user.listen();
  // Non-blocking, so accept reports would_block when no connection is waiting instead of hanging.
  other_user.non_blocking(true);
  const auto nothing_arrived_at_8790 = [&] {
    if (busy) return true;  // the port is in use by something else here; nothing to watch
    boost::asio::ip::tcp::socket arrived(io);
    boost::system::error_code none;
    other_user.accept(arrived, none);
    return none == boost::asio::error::would_block;
  };
  // With no http proxy set, the local request cannot be sent through one.
  const ScopedEnvironment http_proxy("http_proxy", std::nullopt);

  // The build's configured backend is resolved exactly as the app resolves it.
  const auto options = backend_options(config::app_config().backend_url, folders);
  ASSERT_TRUE(options) << options.error();
  ASSERT_TRUE(options->unix_socket) << "the built-in backend is not a Unix socket";
  // The socket lies in the user's runtime folder.
  EXPECT_EQ(options->unix_socket->parent_path(), dir / "runtime");

  // The user's service is not running, and nothing here starts it: the call says so.
  const auto not_running = correct_text(folders, *options, "hemmelig tekst", "da");
  ASSERT_FALSE(not_running);
  // The error starts with kServiceDownPrefix, not the contact prefix used for network failures.
  EXPECT_THAT(not_running.error(), StartsWith(std::string(kServiceDownPrefix)));
  EXPECT_TRUE(nothing_arrived_at_8790());

  UnixSocketResponder service(*options->unix_socket, R"({"correctedText":"rettet tekst"})");
  const auto answer = correct_text(folders, *options, "retet tekst", "da");
  EXPECT_EQ(answer, "rettet tekst") << (answer ? "" : answer.error());
  const std::string request = service.request();
  // The request goes over the socket with Host: localhost, taken from the base URL.
  EXPECT_THAT(request, StartsWith("POST /correct HTTP/1.1\r\nHost: localhost\r\n"));
  // The JSON body ends the request, with no bytes after it.
  EXPECT_TRUE(request.ends_with(R"({"language":"da","text":"retet tekst"})")) << request;
  EXPECT_TRUE(nothing_arrived_at_8790());
}

// A runtime folder that is not the user's own, or that others can write, gets no text: another
// user's socket could be waiting there. The user's own folder, closed to others, is used.
TEST(CorrectTextTest, SendsNothingThroughARuntimeFolderOthersControl) {
  struct Case {
    mode_t mode;
    bool other_owner;
    std::string refusal;  // empty: the text is sent
  };
  // Any write bit for group or others is refused; for example, 0730 gives the group write and is
  // refused, and the sticky bit in 01777 does not change that. The mode is printed as four octal
  // digits.
  const std::vector<Case> cases = {
      {0700, false, ""},
      {0777, false, "others can write to the folder <dir> (mode 0777)"},
      {01777, false, "others can write to the folder <dir> (mode 1777)"},
      {0730, false, "others can write to the folder <dir> (mode 0730)"},
      {0700, true, "the folder <dir> belongs to user 65534, not to you (user 0)"},
  };
  for (const Case& c : cases) {
    if (c.other_owner && ::geteuid() != 0) continue;  // only root can give a folder away
    const auto dir = fresh_dir("runtime_folder") / "runtime";
    fs::create_directories(dir);
    fake::FakeFolders folders(dir.parent_path());
    const CorrectionOptions options{"http://localhost", std::nullopt, dir / "service.sock"};
    // The responder binds while the folder is still open to the test, before its mode is changed.
    UnixSocketResponder service(*options.unix_socket, R"({"correctedText":"rettet"})");
    ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
    if (c.other_owner) {
      ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    }
    const auto answer = correct_text(folders, options, "hemmelig tekst", "da");
    if (c.refusal.empty()) {
      EXPECT_EQ(answer, "rettet");
      continue;
    }
    const std::string reason = std::regex_replace(c.refusal, std::regex("<dir>"), dir.string());
    // The refusal is a contact error saying the text was not sent, and the log line gives the same
    // reason.
    EXPECT_EQ(answer, tl::unexpected(kContact + reason + "; the text was not sent"));
    EXPECT_THAT(message_of(log_lines(folders).back()),
                StartsWith("Native correction refused: " + reason + "; no text is sent through"));
    // Let the responder end: the user's own request reaches it once the folder is private again.
    ASSERT_EQ(::chown(dir.c_str(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
    EXPECT_EQ(correct_text(folders, options, "x", "da"), "rettet");
  }
}

// A socket that another user's process listens on gets no text, even in the user's own folder:
// the kernel's record of the peer is checked once connected, before anything is sent.
TEST(CorrectTextTest, SendsNothingToAnotherUsersService) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can listen as another user";
  const auto dir = fresh_dir("foreign_peer");
  fake::FakeFolders folders(dir);
  const fs::path socket = dir / "service.sock";
  int received[2];
  // The pipe carries the child's ready byte, then the count of bytes it received.
  ASSERT_EQ(::pipe(received), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // The listener's credentials are recorded when it starts listening, as user 65534.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte is left for the terminating zero of sun_path.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    // _exit skips the forked copy's test teardown. Each failing step has its own exit code, so
    // waitpid's status tells which step failed.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    // The socket is bound as root, and the process changes to the other user id before listen, so
    // the kernel records the other user as the listener.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    if (::listen(fd, 1) != 0) ::_exit(4);
    const char ready = 'r';
    if (::write(received[1], &ready, 1) != 1) ::_exit(5);
    // Accepts the client's connection and counts every byte until the client closes it.
    const int connection = ::accept(fd, nullptr, nullptr);
    char buffer[4096];
    std::uint32_t total = 0;
    for (ssize_t got; (got = ::read(connection, buffer, sizeof buffer)) > 0;) total += got;
    if (::write(received[1], &total, sizeof total) != sizeof total) ::_exit(6);
    ::_exit(0);
  }
  ::close(received[1]);
  char ready = 0;
  // The parent sends only once the child is listening.
  ASSERT_EQ(::read(received[0], &ready, 1), 1);
  const CorrectionOptions options{"http://localhost", std::nullopt, socket};
  const auto answer = correct_text(folders, options, "hemmelig tekst", "da");
  // The error names the socket and the listener's user, and says the text was not sent.
  EXPECT_EQ(answer, tl::unexpected(kContact + "the socket " + socket.string() +
                                   " is served by user 65534, not by you (user 0); the text "
                                   "was not sent"));
  // Starting from 1 means a child that never reports cannot pass as having received nothing.
  std::uint32_t total = 1;
  // The parent closed its write end, so if the child died early this read returns 0 and the
  // assertion fails instead of hanging.
  ASSERT_EQ(::read(received[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
  EXPECT_EQ(total, 0U) << "the other user's process received bytes";
  ::close(received[0]);
  int status = 0;
  ::waitpid(other, &status, 0);
  // Exit status 0 means every step in the child succeeded.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// With no service on the socket (none there, or a stale socket file that refuses), the service is
// started and the request sent once more; when it cannot be started, the error says the user's
// own service is not running, never the network, and the log names the socket.
TEST(CorrectTextTest, StartsTheUsersOwnServiceWhenNoneListens) {
  struct Case {
    bool stale_file;
    bool starts;
    std::string reason;
  };
  // Each combination of no socket file or a stale one, with a start that works or fails; the
  // reason is the connect error's text.
  const std::vector<Case> cases = {
      {false, true, "No such file or directory"},
      {true, true, "Connection refused"},
      {false, false, "No such file or directory"},
      {true, false, "Connection refused"},
  };
  for (const Case& c : cases) {
    const auto dir = fresh_dir("start_service");
    fake::FakeFolders folders(dir);
    const fs::path socket = dir / "service.sock";
    if (c.stale_file) {
      boost::asio::io_context io;
      // The acceptor closes at the end of this block, but its socket file stays behind as the
      // stale file.
      boost::asio::local::stream_protocol::acceptor left(io);
      left.open();
      left.bind(socket.string());  // bound, never listening: a connection is refused
    }
    std::optional<UnixSocketResponder> service;
    int starts = 0;
    CorrectionOptions options{"http://localhost", std::nullopt, socket};
    // The start callback gets the socket path. On success it removes any stale file, starts a
    // responder there and returns the program's path, which the log line names.
    options.start_service = [&](const fs::path& path) -> tl::expected<fs::path, std::string> {
      ++starts;
      if (!c.starts) return tl::unexpected(std::string("no correction service program to start"));
      fs::remove(path);
      service.emplace(path, R"({"correctedText":"rettet tekst"})");
      return fs::path("/usr/bin/tavro-correction-service");
    };
    const auto answer = correct_text(folders, options, "retet tekst", "da");
    // The service is started once, after the first failed connect, and the request is then sent
    // once more.
    EXPECT_EQ(starts, 1);
    std::vector<std::string> messages;
    for (const auto& line : log_lines(folders)) messages.push_back(message_of(line));
    const std::string absent = "Native correction service not running on " + socket.string();
    if (c.starts) {
      EXPECT_EQ(answer, "rettet tekst");
      EXPECT_THAT(messages, ::testing::Contains(absent + " (" + c.reason + "); starting it"));
      EXPECT_THAT(messages,
                  ::testing::Contains(
                      "Native correction service started: /usr/bin/tavro-correction-service"));
      continue;
    }
    // When the start fails, the error says the user's service is not running, naming the socket
    // and the connect error.
    EXPECT_EQ(answer, tl::unexpected(std::string(kServiceDownPrefix) + "nothing answers on " +
                                     socket.string() + " (" + c.reason + ")"));
    EXPECT_THAT(
        messages,
        ::testing::Contains("Native correction service could not be started: no correction service "
                            "program to start"));
    // The last log line is the not-running line without "; starting it".
    EXPECT_EQ(messages.back(), absent + " (" + c.reason + ")");
    for (const auto& message : messages) EXPECT_EQ(message.find("port 80"), std::string::npos);
  }
}

// Every way a request can fail, with the user's text echoed wherever a broken service could put
// it: neither the log nor the exported report may hold the text afterwards.
TEST(CorrectTextTest, NoErrorPathPutsTheTextInTheLogOrTheReport) {
  const std::string secret = "hemmeligt kodeord Sol123";
  // The text as a JSON string, quotes included, as a service would echo it.
  const std::string echoed = nlohmann::json(secret).dump();
  struct Case {
    const char* name;
    std::optional<CannedResponse> response;  // none: nothing listens
  };
  const Case cases[] = {
      {"broken off inside correctedText", json_200(R"({"correctedText":)" + echoed.substr(0, 20))},
      {"broken off after the text", json_200(R"({"correctedText":)" + echoed)},
      {"text as a bare token", json_200(secret)},
      {"html page quoting the text",
       CannedResponse{.status = 200, .body = "<p>" + secret + "</p>", .content_type = "text/html"}},
      {"error status with the text",
       CannedResponse{.status = 500, .body = R"({"error":)" + echoed + "}"}},
      {"no corrected text", json_200(R"({"error":)" + echoed + "}")},
      {"too long", json_200(R"({"correctedText":")" + std::string(kMaxResponseBodyBytes, 'a') +
                            secret + "\"}")},
      {"connection closed in the body",
       CannedResponse{.body = echoed, .delivery = Delivery::kHeadOnly}},
      {"nothing listens", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeApp app(fresh_dir("private"));
    // The export writes its report into this folder.
    fs::create_directories(*app.folders.downloads_dir());
    std::unique_ptr<LoopbackHttpServer> server;
    // Defaults to a port with no listener, for the case where no server is made.
    std::string url = "http://127.0.0.1:" + std::to_string(test_support::unused_loopback_port());
    if (c.response) {
      server = std::make_unique<LoopbackHttpServer>(
          [response = *c.response](const ReceivedRequest&) { return response; });
      url = server->base_url();
    }
    PageCalls page(app.handle, url);
    auto answer = page.correct(secret);
    // For a head-only response, the server must get the request before it is destroyed, leaving
    // the client waiting for a body that never comes.
    if (c.response && c.response->delivery == Delivery::kHeadOnly) {
      ASSERT_TRUE(server->wait_for_requests(1, kPatience));
      server.reset();  // the connection closes with the body still owed
    }
    ASSERT_EQ(answer.wait_for(kPatience), std::future_status::ready);
    const auto result = answer.get();
    ASSERT_FALSE(result.has_value());
    // The page writes the error into the log as it shows it.
    auto logged =
        page.call("write_diagnostic_log", {{"message", "Shortcut error: " + result.error()}});
    ASSERT_EQ(logged.wait_for(kPatience), std::future_status::ready);
    // The report is exported into the downloads folder, where the loop below reads it.
    auto exported = page.call("export_diagnostic_report", nlohmann::json::object());
    ASSERT_EQ(exported.wait_for(kPatience), std::future_status::ready);
    const auto report = exported.get();
    ASSERT_TRUE(report.has_value()) << report.error();

    // Two parts of the text are searched for in the error, the log and the report.
    for (const std::string& word : {std::string("Sol123"), std::string("kodeord")}) {
      EXPECT_EQ(result.error().find(word), std::string::npos) << result.error();
      std::ifstream log(*app.folders.app_log_dir() / "logs" / "tavro.log");
      const std::string log_text{std::istreambuf_iterator<char>(log), {}};
      EXPECT_EQ(log_text.find(word), std::string::npos) << log_text;
      std::ifstream in(*app.folders.downloads_dir() / "Tavro-fejlrapport.txt");
      const std::string report_text{std::istreambuf_iterator<char>(in), {}};
      // The report holds the page's logged error line, which shows the right file was read.
      EXPECT_NE(report_text.find("Shortcut error: "), std::string::npos);
      EXPECT_EQ(report_text.find(word), std::string::npos) << report_text;
    }
  }
}

}  // namespace
}  // namespace tavro::correction
