#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::update {

// Succeeds for an absolute https:// URL, or a plain http:// URL whose host is a loopback
// address (127.x.x.x, localhost, [::1]); credentials and fragments are refused.
tl::expected<void, std::string> check_download_url(std::string_view url);

}  // namespace tavro::update
