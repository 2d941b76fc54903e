#pragma once
// The service's data files are checked in gzip-compressed and loaded as they are.
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace tavro::service {

// The whole uncompressed content of the gzip file at `path`, or why it cannot be read.
tl::expected<std::string, std::string> read_gzip_file(const std::string& path);

// The lines of `text` without their line ends; views into `text`.
std::vector<std::string_view> lines_of(std::string_view text);

}  // namespace tavro::service
