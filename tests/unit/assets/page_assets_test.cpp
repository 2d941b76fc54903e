#include "core/assets/page_assets.h"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <vector>

namespace tavro::assets {
namespace {

std::vector<unsigned char> compress(const std::string& plain) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

class PageAssetsTest : public ::testing::Test {
 protected:
  void add(std::string path, std::string plain) {
    storage_.push_back(compress(plain));
    paths_.push_back(std::move(path));
    sizes_.push_back(plain.size());
  }
  std::vector<EmbeddedAsset> table() {
    std::vector<EmbeddedAsset> entries;
    for (size_t i = 0; i < paths_.size(); ++i)
      entries.push_back({paths_[i], storage_[i], sizes_[i]});
    return entries;
  }
  std::vector<std::vector<unsigned char>> storage_;
  std::vector<std::string> paths_;
  std::vector<size_t> sizes_;
};

TEST_F(PageAssetsTest, ServesByTheFallbackRules) {
  add("/index.html", "<!doctype html>root");
  add("/about.html", "about page");
  add("/docs/index.html", "docs index");
  add("/assets/app.js", "console.log(1)");
  add("/assets/logo.png", std::string("\x89PNG\0\1", 6));
  const auto entries = table();

  struct Case {
    const char* request;
    const char* served_path;
    const char* mime;
  };
  const Case cases[] = {
      {"/index.html", "/index.html", "text/html"},
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/assets/logo.png", "/assets/logo.png", "image/png"},
      {"/about", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/no/such/file.js", "/index.html", "text/html"},
      {"/ASSETS/APP.JS", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    const auto served = serve_asset(entries, c.request);
    ASSERT_TRUE(served.has_value()) << c.request;
    EXPECT_EQ(served->path, c.served_path) << c.request;
    EXPECT_EQ(served->mime_type, c.mime) << c.request;
  }
  EXPECT_EQ(serve_asset(entries, "/nowhere")->body, "<!doctype html>root");
  EXPECT_EQ(serve_asset(entries, "/assets/logo.png")->body, std::string("\x89PNG\0\1", 6));
}

TEST_F(PageAssetsTest, FailsClearlyWithoutAnIndexOrWithCorruptData) {
  add("/app.js", "x");
  EXPECT_FALSE(serve_asset(table(), "/missing").has_value());

  const unsigned char garbage[] = {1, 2, 3, 4};
  const EmbeddedAsset corrupt[] = {{"/index.html", garbage, 10}};
  const auto served = serve_asset(corrupt, "/index.html");
  ASSERT_FALSE(served.has_value());
  EXPECT_NE(served.error().find("/index.html"), std::string::npos);
}

}  // namespace
}  // namespace tavro::assets
