#include "core/update/update_manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace tavro::update {
namespace {

TEST(UpdateManifest, ReadsEveryPlatformAndDecodesItsSignature) {
  const auto manifest = parse_update_manifest(R"({
    "version": "0.1.18", "notes": "Hurtigere", "pub_date": "2026-12-01T10:00:00Z",
    "platforms": {
      "linux-x86_64": {"url": "https://tavro.example/tavro-0.1.18", "signature": "c2lnCg=="},
      "windows-x86_64": {"url": "https://tavro.example/tavro.exe", "signature": ""}}})");
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  EXPECT_EQ(manifest->version, "0.1.18");
  EXPECT_EQ(manifest->notes, "Hurtigere");
  EXPECT_EQ(manifest->pub_date, "2026-12-01T10:00:00Z");
  ASSERT_EQ(manifest->platforms.size(), 2u);
  EXPECT_EQ(manifest->platforms.at("linux-x86_64").url, "https://tavro.example/tavro-0.1.18");
  EXPECT_EQ(manifest->platforms.at("linux-x86_64").signature_file, "sig\n");
}

TEST(UpdateManifest, NotesAndDateAreOptional) {
  const auto manifest = parse_update_manifest(R"({"version": "0.1.18", "platforms": {}})");
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  EXPECT_EQ(manifest->notes, "");
  EXPECT_EQ(manifest->pub_date, "");
}

TEST(UpdateManifest, RefusesMissingKeysAndWrongTypes) {
  struct Case {
    std::string json;
    std::string error;
  };
  const Case cases[] = {
      {"", "the update manifest is not JSON"},
      {R"({"version": "0.1.18",)", "the update manifest is not JSON"},
      {R"(["0.1.18"])", "the update manifest is not a JSON object"},
      {R"({"platforms": {}})", "the update manifest has no \"version\""},
      {R"({"version": 18, "platforms": {}})", "the update manifest's \"version\" is not a string"},
      {R"({"version": "0.1.18", "notes": null, "platforms": {}})",
       "the update manifest's \"notes\" is not a string"},
      {R"({"version": "0.1.18", "pub_date": 1, "platforms": {}})",
       "the update manifest's \"pub_date\" is not a string"},
      {R"({"version": "0.1.18"})", "the update manifest has no \"platforms\" object"},
      {R"({"version": "0.1.18", "platforms": []})",
       "the update manifest has no \"platforms\" object"},
      {R"({"version": "0.1.18", "platforms": {"linux-x86_64": "https://x"}})",
       "the package for \"linux-x86_64\" is not an object"},
      {R"({"version": "0.1.18", "platforms": {"linux-x86_64": {"signature": ""}}})",
       "the package for \"linux-x86_64\" has no \"url\""},
      {R"({"version": "0.1.18", "platforms": {"linux-x86_64": {"url": "https://x"}}})",
       "the package for \"linux-x86_64\" has no \"signature\""},
      {R"({"version": "0.1.18", "platforms": {"linux-x86_64": {"url": "https://x", "signature": 5}}})",
       "the package for \"linux-x86_64\"'s \"signature\" is not a string"},
      {R"({"version": "0.1.18", "platforms": {"linux-x86_64": {"url": "https://x", "signature": "c2ln\nCg=="}}})",
       "the package for \"linux-x86_64\"'s \"signature\" is not valid base64"},
  };
  for (const auto& c : cases) {
    const auto manifest = parse_update_manifest(c.json);
    ASSERT_FALSE(manifest.has_value()) << c.json;
    EXPECT_EQ(manifest.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace tavro::update
