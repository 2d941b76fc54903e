#pragma once
// Who may use the service: a request must name one of the service's own host names (a web page
// that re-binds its own name to 127.0.0.1 names its own), and must not come from a web page at
// all. Also reads the request target, which may be in origin form ("/correct") or absolute form
// ("http://localhost/correct").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "request_handler.h"

namespace tavro::service {

// The host names (without a port) under which the service answers, compared without regard to
// case; an IPv6 address is written without brackets.
struct HostPolicy {
  std::vector<std::string> own_hosts;
};

// The host names a service listening on `address` answers to: "localhost" and the address
// itself, or every loopback name when it listens on all addresses.
HostPolicy host_policy_for_address(std::string_view address);
// The host names a service on a Unix socket answers to: "localhost" alone.
HostPolicy host_policy_for_unix_socket();

// What the guard needs of a request's head.
struct RequestHead {
  unsigned version = 11;                // 10 for HTTP/1.0, 11 for HTTP/1.1
  std::string_view target;              // as it stands in the request line
  std::vector<std::string_view> hosts;  // the value of each Host header
  bool has_origin = false;              // an Origin header is present
};

// The origin-form target ("/path?query") to route, or the 4xx reply that refuses the request.
tl::expected<std::string, Reply> admit_request(const RequestHead& head, const HostPolicy& policy);

}  // namespace tavro::service
