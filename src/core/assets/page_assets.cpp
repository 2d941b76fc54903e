#include "core/assets/page_assets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <brotli/decode.h>

namespace tavro::assets {
namespace {

const EmbeddedAsset* find(std::span<const EmbeddedAsset> table, std::string_view path) {
  const auto it = std::ranges::find(table, path, &EmbeddedAsset::path);
  return it == table.end() ? nullptr : &*it;
}

tl::expected<std::string, std::string> decompress(const EmbeddedAsset& asset) {
  std::string plain(asset.plain_size, '\0');
  std::size_t decoded_size = plain.size();
  const auto status =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded_size,
                              reinterpret_cast<std::uint8_t*>(plain.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.plain_size) {
    return tl::unexpected("the embedded file " + std::string(asset.path) + " is corrupt");
  }
  return plain;
}

}  // namespace

tl::expected<ServedAsset, std::string> serve_asset(std::span<const EmbeddedAsset> table,
                                                   std::string_view path) {
  const std::string requested(path);
  const std::array<std::string, 4> candidates{requested, requested + ".html",
                                              requested + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    const EmbeddedAsset* asset = find(table, candidate);
    if (asset == nullptr) continue;
    auto body = decompress(*asset);
    if (!body) return tl::unexpected(body.error());
    return ServedAsset{candidate, std::string(mime_type_for(candidate)), std::move(*body)};
  }
  return tl::unexpected("the page has no file " + requested + " and no /index.html");
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},          {".png", "image/png"},      {".svg", "image/svg+xml"},
      {".json", "application/json"}, {".ico", "image/x-icon"},   {".woff2", "font/woff2"},
      {".webp", "image/webp"},       {".txt", "text/plain"},     {".wasm", "application/wasm"},
  };
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace tavro::assets
