#pragma once
// The service's data files are checked in gzip-compressed and loaded as they are.
#include <string>

#include <tl/expected.hpp>

#include "core/text/lines_of.h"

namespace tavro::service {

// The whole uncompressed content of the gzip file at `path`, or why it cannot be read.
tl::expected<std::string, std::string> read_gzip_file(const std::string& path);

// The data files' lines: the host's splitter, which its signature reader uses too.
using text::lines_of;

}  // namespace tavro::service
