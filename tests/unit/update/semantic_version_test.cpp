#include "core/update/semantic_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::update {
namespace {

SemanticVersion version(const std::string& text) {
  auto parsed = SemanticVersion::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
  return parsed.value_or(SemanticVersion::parse("0.0.0").value());
}

TEST(SemanticVersion, OrdersByPrecedenceIncludingPreReleases) {
  // Each version ranks strictly below the next one.
  const std::vector<std::string> ascending = {"0.1.9",
                                              "0.1.16",
                                              "0.1.17-alpha",
                                              "0.1.17-alpha.1",
                                              "0.1.17-alpha.beta",
                                              "0.1.17-beta",
                                              "0.1.17-beta.2",
                                              "0.1.17-beta.11",
                                              "0.1.17-rc.1",
                                              "0.1.17",
                                              "0.1.18-0",
                                              "0.1.18-1",
                                              "0.1.18-a",
                                              "0.1.18",
                                              "0.2.0",
                                              "1.0.0",
                                              "1.0.10",
                                              "18446744073709551615.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(version(ascending[i]), version(ascending[i + 1]))
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(version(ascending[i + 1]), version(ascending[i]))
        << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(SemanticVersion, IgnoresBuildMetadataAndComparesLongNumbersExactly) {
  EXPECT_EQ(version("0.1.17+build.5"), version("0.1.17"));
  EXPECT_EQ(version("0.1.17-rc.1+a"), version("0.1.17-rc.1+b"));
  // Pre-release numbers are not limited to 64 bits and must not wrap.
  EXPECT_LT(version("1.0.0-18446744073709551615"), version("1.0.0-18446744073709551616"));
  EXPECT_LT(version("1.0.0-99999999999999999999"), version("1.0.0-alpha"));
}

TEST(SemanticVersion, RefusesMalformedText) {
  for (const std::string text : {"",        "0.1",          "0.1.17.1",  "v0.1.17",
                                 " 0.1.17", "0.1.17 ",      "00.1.17",   "0.01.17",
                                 "0.1.017", "0.1.-1",       "0.1.x",     "0..17",
                                 "0.1.17-", "0.1.17-rc..1", "0.1.17-01", "0.1.17-rc_1",
                                 "0.1.17+", "0.1.17+a..b",  "0.1.17+ä",  "18446744073709551616.0.0",
                                 "1.2.3\n"}) {
    const auto parsed = SemanticVersion::parse(text);
    ASSERT_FALSE(parsed.has_value()) << '"' << text << '"';
    EXPECT_NE(parsed.error().find("is not a semantic version"), std::string::npos);
  }
}

}  // namespace
}  // namespace tavro::update
