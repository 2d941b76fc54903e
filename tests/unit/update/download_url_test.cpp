#include "core/update/download_url.h"

#include <gtest/gtest.h>

#include <string>

namespace tavro::update {
namespace {

TEST(DownloadUrl, AcceptsHttpsAnywhereAndPlainHttpOnlyOnLoopback) {
  for (const std::string url :
       {"https://tavro.example/updates/latest.json", "https://tavro.example:8443/t?v=1",
        "https://[2001:db8::1]/t", "http://127.0.0.1/latest.json", "http://127.5.6.7:8080/t",
        "http://localhost:8790/t", "http://[::1]:9000/t"}) {
    const auto checked = check_download_url(url);
    EXPECT_TRUE(checked.has_value()) << url << ": " << checked.error();
  }
}

TEST(DownloadUrl, RefusesEverythingElse) {
  struct Case {
    std::string url;
    std::string reason;
  };
  const Case cases[] = {
      {"http://tavro.example/latest.json", "plain http:// is allowed only for a loopback host"},
      {"http://128.0.0.1/t", "plain http:// is allowed only for a loopback host"},
      {"http://localhost.tavro.example/t", "plain http:// is allowed only for a loopback host"},
      {"http://127.0.0.1.tavro.example/t", "plain http:// is allowed only for a loopback host"},
      {"http://[::2]/t", "plain http:// is allowed only for a loopback host"},
      {"ftp://127.0.0.1/t", "only https:// is allowed"},
      {"file:///usr/bin/tavro", "only https:// is allowed"},
      {"latest.json", "it is not an absolute URL"},
      {"", "it is not an absolute URL"},
      {"https://user:secret@tavro.example/t", "it carries credentials"},
      {"https://tavro.example/t#part", "it has a fragment"},
  };
  for (const auto& c : cases) {
    const auto checked = check_download_url(c.url);
    ASSERT_FALSE(checked.has_value()) << c.url;
    EXPECT_EQ(checked.error(), "the URL \"" + c.url + "\" is refused: " + c.reason);
  }
}

}  // namespace
}  // namespace tavro::update
