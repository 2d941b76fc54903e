/*
 * Decides whether a request head may be served, checking in a fixed order: an Origin header (403),
 * a target that is neither origin form nor absolute http(s) form (400), repeated or missing Host
 * headers (400), then a named host outside the policy (421). On success it returns the target in
 * origin form. host_name_of strips brackets and port before the name is compared with the policy's
 * hosts, case-insensitively.
 */
#include "request_guard.h"

#include <algorithm>
#include <cctype>

namespace tavro::service {
namespace {

Reply refusal(unsigned status, std::string_view message) {
  return {status, error_body(message), false};
}

// The sizes are compared first, so a name and the same name with a trailing colon never match;
// letters fold by the C locale's tolower.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The host name of "host", "host:port", "[v6]" or "[v6]:port"; nothing when malformed.
std::optional<std::string_view> host_name_of(std::string_view authority) {
  // "[::1]:8790" gives name "::1" and port "8790"; "a:b:c" gives port "b:c", which fails the digit
  // check; "host:" gives an empty port, which passes because all_of holds on an empty range.
  std::string_view port;
  std::string_view name;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    name = authority.substr(1, close - 1);
    const auto rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    port = rest.empty() ? rest : rest.substr(1);
  } else {
    const auto colon = authority.find(':');
    name = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (name.empty() || !std::all_of(port.begin(), port.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return std::nullopt;
  }
  return name;
}

bool is_own_host(std::string_view authority, const HostPolicy& policy) {
  const auto name = host_name_of(authority);
  return name &&
         std::any_of(policy.own_hosts.begin(), policy.own_hosts.end(),
                     [&](const std::string& own) { return same_ignoring_case(*name, own); });
}

struct Target {
  std::optional<std::string_view> authority;  // only in absolute form
  std::string path;                           // origin form
};

// Splits an absolute-form target ("http://host:port/path?q") into its authority and origin form.
std::optional<Target> parse_target(std::string_view target) {
  // Origin form is kept whole, query included.
  if (target.starts_with('/')) return Target{std::nullopt, std::string(target)};
  const auto scheme_end = target.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const auto scheme = target.substr(0, scheme_end);
  if (!same_ignoring_case(scheme, "http") && !same_ignoring_case(scheme, "https")) {
    return std::nullopt;
  }
  const auto rest = target.substr(scheme_end + 3);
  const auto path_start = rest.find_first_of("/?");
  const auto authority = rest.substr(0, path_start);
  // An authority with userinfo ("user@host") is refused as well as an empty one.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  // "http://host" and "http://host?q" have the empty path, which is "/".
  if (path_start == std::string_view::npos) return Target{authority, "/"};
  const auto rest_of_target = rest.substr(path_start);
  std::string path = rest_of_target.starts_with('/') ? std::string() : std::string("/");
  path.append(rest_of_target);
  return Target{authority, std::move(path)};
}

}  // namespace

HostPolicy host_policy_for_address(std::string_view address) {
  // A wildcard bind admits the loopback names; any other address admits itself and "localhost".
  // Ports are never compared, since only the host name is checked.
  if (address == "0.0.0.0" || address == "::") return {{"localhost", "127.0.0.1", "::1"}};
  return {{"localhost", std::string(address)}};
}

HostPolicy host_policy_for_unix_socket() {
  return {{"localhost"}};
}

tl::expected<std::string, Reply> admit_request(const RequestHead& head, const HostPolicy& policy) {
  // A browser names the page that sent a cross-site request; Tavro and command-line clients never
  // send an Origin.
  if (head.has_origin) return tl::unexpected(refusal(403, "requests from web pages are refused"));
  auto target = parse_target(head.target);
  if (!target) return tl::unexpected(refusal(400, "the request target is not a path"));
  if (head.hosts.size() > 1) {
    return tl::unexpected(refusal(400, "the request carries more than one Host header"));
  }
  // An HTTP/1.0 request with no Host and an origin-form target names no host, so it is admitted
  // without the host check.
  if (head.hosts.empty() && head.version >= 11) {
    return tl::unexpected(refusal(400, "an HTTP/1.1 request must carry a Host header"));
  }
  // In absolute form the target's authority names the host, whatever the Host header says.
  const std::optional<std::string_view> named =
      target->authority ? target->authority
                        : (head.hosts.empty() ? std::nullopt : std::optional(head.hosts.front()));
  if (named && !is_own_host(*named, policy)) {
    return tl::unexpected(refusal(421, "the Host header names another server than this one"));
  }
  return std::move(target->path);
}

}  // namespace tavro::service
