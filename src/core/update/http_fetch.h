#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::update {

struct FetchOptions {
  std::size_t max_bytes = 0;  // a body that grows past this is cut off and the fetch fails
  std::string ca_file;        // trusted certificate authorities; empty: the system's store
  long connect_timeout_seconds = 30;
  long stall_timeout_seconds = 60;  // a transfer that moves under 1 byte/s this long fails
};

// GETs <url> (https://, or http:// on loopback) with TLS verification, following redirects to
// https:// only, and answers the body of a 200 answer.
tl::expected<std::string, std::string> fetch(std::string_view url, const FetchOptions& options);

}  // namespace tavro::update
