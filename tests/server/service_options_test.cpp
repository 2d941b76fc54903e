// The service's command line: what each option sets, and the refusal each mistake gets.
#include "service_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavro::service {
namespace {

tl::expected<ServiceOptions, CommandLineExit> parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tavro-correction-service");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(ServiceOptions, EachOptionSetsItsValue) {
  const auto options =
      parse({"--port", "0", "--listen", "::1", "--threads", "3", "--dictionaries", "/dicts",
             "--data", "/data", "--no-word-cache", "--budget-ms", "250"});
  ASSERT_TRUE(options) << options.error().message;
  EXPECT_EQ(options->server.port, 0);
  EXPECT_EQ(options->server.address, "::1");
  EXPECT_EQ(options->server.threads, 3U);
  EXPECT_EQ(options->files.dictionary_dir, "/dicts");
  EXPECT_EQ(options->files.data_dir, "/data");
  EXPECT_FALSE(options->corrector.cache_words);
  EXPECT_EQ(options->server.work_budget, std::chrono::milliseconds(250));
  // Every worker and every helper on a long text checks words with a Hunspell object of its own.
  EXPECT_EQ(options->corrector.text_threads, 3U);
  EXPECT_EQ(options->files.hunspell_objects, 5U);

  const auto other = parse({"--unix-socket", "/run/s.sock", "--address", "0.0.0.0", "--port",
                            "65535", "--threads", "256"});
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_EQ(other->server.unix_socket, "/run/s.sock");
  EXPECT_EQ(other->server.address, "0.0.0.0");
  EXPECT_EQ(other->server.port, 65535);
  EXPECT_EQ(other->server.threads, 256U);
}

TEST(ServiceOptions, DefaultsServeLoopbackWithTheFoundData) {
  const auto options = parse({});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->server.address, "127.0.0.1");
  EXPECT_EQ(options->server.port, 8790);
  EXPECT_TRUE(options->server.unix_socket.empty());
  EXPECT_GE(options->server.threads, 1U);
  EXPECT_TRUE(options->corrector.cache_words);
  EXPECT_EQ(options->server.work_budget, std::chrono::milliseconds(3000));
  EXPECT_FALSE(options->files.data_dir.empty());
  // The dictionaries the data was made from, not whichever version the machine has installed.
  EXPECT_EQ(options->files.dictionaries(), options->files.data_dir + "/hunspell");
}

TEST(ServiceOptions, HelpEndsTheProgramWithoutAnError) {
  for (const char* help : {"--help", "-h"}) {
    const auto options = parse({"--port", "1", help, "--bogus"});
    ASSERT_FALSE(options) << help;
    EXPECT_EQ(options.error().reason, CommandLineExit::Reason::help) << help;
  }
}

TEST(ServiceOptions, MistakesAreRefusedWithAMessageThatNamesTheOption) {
  struct Case {
    std::vector<const char*> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--frobnicate", "1"}, "unknown option --frobnicate"},
      {{"port", "1"}, "unknown option port"},
      {{"--port"}, "--port needs a value"},
      {{"--threads", "2", "--data"}, "--data needs a value"},
      {{"--port", "abc"}, "--port needs a number from 0 to 65535, not \"abc\""},
      {{"--port", "65536"}, "--port needs a number from 0 to 65535, not \"65536\""},
      {{"--port", "-1"}, "--port needs a number from 0 to 65535, not \"-1\""},
      {{"--port", "80x"}, "--port needs a number from 0 to 65535, not \"80x\""},
      {{"--port", ""}, "--port needs a number from 0 to 65535, not \"\""},
      {{"--threads", "0"}, "--threads needs a number from 1 to 256, not \"0\""},
      {{"--threads", "257"}, "--threads needs a number from 1 to 256, not \"257\""},
      {{"--unix-socket", ""}, "--unix-socket needs a path"},
      {{"--budget-ms", "0"}, "--budget-ms needs a number from 1 to 600000, not \"0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto options = parse(c.args);
    ASSERT_FALSE(options);
    EXPECT_EQ(options.error().reason, CommandLineExit::Reason::bad_usage);
    EXPECT_EQ(options.error().message, c.message);
  }
}

// The socket a service manager hands over is taken only by the process it was meant for.
TEST(ServiceOptions, TakesTheSocketTheServiceManagerHandedOver) {
  struct Case {
    const char* pid;
    const char* fds;
    std::optional<int> socket;
    std::string error;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, std::nullopt, ""},
      {"4242", nullptr, std::nullopt, ""},
      {"4242", "1", 3, ""},
      {"4243", "1", std::nullopt, ""},  // meant for another process
      {"x", "1", std::nullopt, ""},
      {"4242", "0", std::nullopt, ""},
      {"4242", "2", std::nullopt,
       "the service manager handed over 2 sockets; this service serves one"},
      {"4242", "one", std::nullopt, "LISTEN_FDS is not a number: \"one\""},
  };
  for (const Case& c : cases) {
    const auto socket = handed_over_socket(c.pid, c.fds, 4242);
    if (!c.error.empty()) {
      ASSERT_FALSE(socket) << c.fds;
      EXPECT_EQ(socket.error(), c.error);
      continue;
    }
    ASSERT_TRUE(socket) << socket.error();
    EXPECT_EQ(*socket, c.socket) << (c.pid ? c.pid : "-") << " " << (c.fds ? c.fds : "-");
  }
}

}  // namespace
}  // namespace tavro::service
