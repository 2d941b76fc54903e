#include "core/update/minisign.h"

#include <gtest/gtest.h>

#include <string>

#include "core/config/app_config.h"
#include "update_test_support.h"

namespace tavro::update::minisign {
namespace {

using test_support::base64;

constexpr std::string_view kComment = "untrusted comment: minisign public key 94D9EBAE52A016E7\n";

TEST(MinisignPublicKey, TheBuiltInKeyIsAWellFormedKeyFile) {
  const auto key = parse_public_key_setting(config::app_config().updater.public_key);
  ASSERT_TRUE(key.has_value()) << key.error();
}

TEST(MinisignPublicKey, ReadsTheKeyIdAndKeyOfAToolMadeKeyFile) {
  test_support::TempDir folder;
  const auto pair = test_support::make_key_pair(folder.path(), "release");
  const std::string file = test_support::read_file(pair.public_file);
  const auto key = parse_public_key_setting(pair.setting());
  ASSERT_TRUE(key.has_value()) << key.error();
  const auto raw = decode_base64(file.substr(file.find('\n') + 1, 56));
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(std::string(key->key_id.begin(), key->key_id.end()), raw->substr(2, 8));
  EXPECT_EQ(std::string(key->ed25519.begin(), key->ed25519.end()), raw->substr(10, 32));
}

TEST(MinisignPublicKey, RefusesMalformedSettings) {
  const std::string good_line = "RWTnFqBSruvZlNqX49kLv3kEgd+mLGuuAnBTk0luUNRqSu+rdJAOWlLf";
  struct Case {
    std::string name;
    std::string setting;
  };
  const Case cases[] = {
      {"not base64", "dW50cnVzdGVk*IGNvbW1lbnQ6"},
      {"truncated base64", base64(std::string(kComment) + good_line + "\n").substr(0, 150)},
      {"the bare key line instead of the file", good_line},
      {"only the comment line", base64(kComment)},
      {"no comment line", base64(good_line + "\n")},
      {"a third line", base64(std::string(kComment) + good_line + "\nextra\n")},
      {"a key line that is not base64", base64(std::string(kComment) + "RWTn%%%\n")},
      {"a short key", base64(std::string(kComment) + good_line.substr(0, 52) + "\n")},
      {"another algorithm", base64(std::string(kComment) + "X" + good_line.substr(1) + "\n")},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_public_key_setting(c.setting).has_value()) << c.name;
  }
  EXPECT_TRUE(parse_public_key_setting(base64(std::string(kComment) + good_line + "\n")));
}

TEST(MinisignSignature, RefusesMalformedSignatureFiles) {
  const std::string signature_line = base64(std::string("ED") + std::string(72, '\1'));
  const std::string global_line = base64(std::string(64, '\2'));
  const auto file = [&](const std::string& line1, const std::string& line3,
                        const std::string& line4) {
    return "untrusted comment: x\n" + line1 + "\ntrusted comment: " + line3 + "\n" + line4 + "\n";
  };
  ASSERT_TRUE(parse_signature_file(file(signature_line, "t", global_line)).has_value());
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"three lines", "untrusted comment: x\n" + signature_line + "\ntrusted comment: t\n"},
      {"no trusted comment prefix",
       "untrusted comment: x\n" + signature_line + "\nt\n" + global_line + "\n"},
      {"signature not base64", file("!!" + signature_line, "t", global_line)},
      {"signature too short",
       file(base64(std::string("ED") + std::string(71, '\1')), "t", global_line)},
      {"unknown algorithm",
       file(base64(std::string("XX") + std::string(72, '\1')), "t", global_line)},
      {"global signature not base64", file(signature_line, "t", global_line + "@")},
      {"global signature too short", file(signature_line, "t", base64(std::string(63, '\2')))},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_signature_file(c.text).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace tavro::update::minisign
