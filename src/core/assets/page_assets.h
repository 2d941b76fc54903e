#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::assets {

// One file of the page build, stored Brotli-compressed in the executable.
struct EmbeddedAsset {
  std::string_view path;  // absolute, for example "/index.html"
  std::span<const unsigned char> compressed;
  std::size_t plain_size;
};

// A file ready to serve: the table path that answered, its MIME type and its plain bytes.
struct ServedAsset {
  std::string path;
  std::string mime_type;
  std::string body;
};

// The page files compiled into this executable (generated at build time).
std::span<const EmbeddedAsset> page_assets();

// Answers <path> from <table>: the exact path, then with ".html" appended, then with
// "/index.html" appended, and at last "/index.html" itself; decompressed, with its MIME type.
tl::expected<ServedAsset, std::string> serve_asset(std::span<const EmbeddedAsset> table,
                                                   std::string_view path);

// The MIME type for a file name's extension; "application/octet-stream" when unknown.
std::string_view mime_type_for(std::string_view path);

}  // namespace tavro::assets
