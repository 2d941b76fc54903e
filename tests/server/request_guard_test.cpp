#include "request_guard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tavro::service {
namespace {

TEST(RequestGuard, AdmitsOwnHostsAndRefusesTheRest) {
  const HostPolicy loopback = host_policy_for_address("127.0.0.1");
  const HostPolicy any = host_policy_for_address("0.0.0.0");
  const HostPolicy v6 = host_policy_for_address("::1");
  const HostPolicy unix_socket = host_policy_for_unix_socket();
  struct Case {
    const char* what;
    const HostPolicy& policy;
    RequestHead head;
    unsigned status;  // 0: admitted
    std::string target = "/correct";
  };
  const Case cases[] = {
      {"Tavro over the socket", unix_socket, {11, "/correct", {"localhost"}, false}, 0},
      {"curl on loopback", loopback, {11, "/correct", {"127.0.0.1:8790"}, false}, 0},
      {"localhost, any case and port", loopback, {11, "/correct", {"LocalHost:8790"}, false}, 0},
      {"loopback names on all addresses", any, {11, "/correct", {"127.0.0.1"}, false}, 0},
      {"IPv6 literal", v6, {11, "/correct", {"[::1]:8790"}, false}, 0},
      {"HTTP/1.0 may omit Host", loopback, {10, "/healthz", {}, false}, 0, "/healthz"},
      {"absolute form",
       loopback,
       {11, "http://localhost:8790/correct?x=1", {"x"}, false},
       0,
       "/correct?x=1"},
      {"absolute form without a path", unix_socket, {11, "HTTP://localhost", {"x"}, false}, 0, "/"},
      {"rebound name", loopback, {11, "/correct", {"evil.example:8790"}, false}, 421},
      {"address over the socket", unix_socket, {11, "/correct", {"127.0.0.1"}, false}, 421},
      {"localhost as a prefix", loopback, {11, "/correct", {"localhost.evil.example"}, false}, 421},
      {"foreign absolute form",
       loopback,
       {11, "http://evil.example/correct", {"localhost"}, false},
       421},
      {"port that is not a number", loopback, {11, "/correct", {"localhost:80x"}, false}, 421},
      {"HTTP/1.1 without Host", loopback, {11, "/correct", {}, false}, 400},
      {"two Host headers", loopback, {11, "/correct", {"localhost", "localhost"}, false}, 400},
      {"target that is not a path", loopback, {11, "correct", {"localhost"}, false}, 400},
      {"other scheme", loopback, {11, "ftp://localhost/correct", {"localhost"}, false}, 400},
      {"credentials in the target",
       loopback,
       {11, "http://u@localhost/", {"localhost"}, false},
       400},
      {"a web page's request", loopback, {11, "/correct", {"127.0.0.1"}, true}, 403},
      {"a web page's request over the socket",
       unix_socket,
       {11, "/correct", {"localhost"}, true},
       403},
  };
  for (const Case& c : cases) {
    const auto admitted = admit_request(c.head, c.policy);
    if (c.status == 0) {
      ASSERT_TRUE(admitted) << c.what << ": " << (admitted ? "" : admitted.error().body);
      EXPECT_EQ(*admitted, c.target) << c.what;
    } else {
      ASSERT_FALSE(admitted) << c.what;
      EXPECT_EQ(admitted.error().status, c.status) << c.what;
      EXPECT_TRUE(nlohmann::json::parse(admitted.error().body).contains("error")) << c.what;
    }
  }
}

}  // namespace
}  // namespace tavro::service
