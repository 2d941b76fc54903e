#include "core/update/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/update/minisign.h"
#include "platform/fake/fake_process_control.h"
#include "update_test_support.h"

namespace tavro::update {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

constexpr std::string_view kOldProgram = "#!/bin/sh\necho old tavro\n";
constexpr std::string_view kPlatform = "linux-x86_64";
constexpr std::size_t kPackageCap = std::size_t{1024} * 1024;

std::string signed_for(const std::string& version) {
  return "timestamp:1700000000 version:" + version + " platform:" + std::string(kPlatform);
}

// One suite-wide server and key pairs, since key generation and TLS set-up cost the most.
class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    state_ = std::make_unique<SuiteState>();
    fs::create_directory(state_->folder.path() / "www");
    state_->trusted = make_key_pair(state_->folder.path(), "trusted");
    state_->other = make_key_pair(state_->folder.path(), "other");
    state_->server = std::make_unique<FixtureServer>(state_->folder.path() / "www");
  }
  static void TearDownTestSuite() { state_.reset(); }

  void SetUp() override {
    target_ = install_folder_.path() / "tavro";
    write_file(target_, kOldProgram);
    fs::permissions(target_, fs::perms(0755));
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name_) {
      if (c == '/') c = '_';
    }
  }

  static fs::path www() { return state_->folder.path() / "www"; }
  static const FixtureServer& server() { return *state_->server; }

  // Writes a package of <program> and signs it with <key>; answers the .minisig text.
  std::string make_package(const std::string& program, const KeyPair& key,
                           const std::string& trusted_comment,
                           SignatureForm form = SignatureForm::kPrehashed) {
    write_file(www() / (name_ + ".bin"), program);
    return sign(key, www() / (name_ + ".bin"), trusted_comment, form);
  }

  // Publishes a manifest for this test; answers its plain-HTTP URL.
  std::string publish(const std::string& version, const std::string& package_url,
                      const std::string& signature_base64) {
    const nlohmann::json manifest = {
        {"version", version},
        {"notes", "Retter fejl"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{std::string(kPlatform), {{"url", package_url}, {"signature", signature_base64}}}}}};
    write_file(www() / (name_ + ".json"), manifest.dump());
    return server().http_url(name_ + ".json");
  }

  std::string package_url() const { return server().http_url(name_ + ".bin"); }

  Updater updater(const std::string& endpoint) { return Updater(settings_for(endpoint), process_); }

  UpdaterSettings settings_for(const std::string& endpoint) {
    return UpdaterSettings{.endpoint = endpoint,
                           .public_key = state_->trusted.setting(),
                           .current_version = "0.1.17",
                           .platform = std::string(kPlatform),
                           .install_target = target_,
                           .max_manifest_bytes = std::size_t{64} * 1024,
                           .max_package_bytes = kPackageCap,
                           .ca_file = server().ca_file().string()};
  }

  // The program is the old one and nothing else was left in its folder.
  void expect_untouched() {
    EXPECT_EQ(read_file(target_), kOldProgram);
    EXPECT_EQ(std::distance(fs::directory_iterator(install_folder_.path()), {}), 1);
    EXPECT_EQ(process_.restarts, 0);
  }

  struct SuiteState {
    TempDir folder;
    KeyPair trusted;
    KeyPair other;
    std::unique_ptr<FixtureServer> server;
  };
  static inline std::unique_ptr<SuiteState> state_;

  TempDir install_folder_;
  fs::path target_;
  std::string name_;
  fake::FakeProcessControl process_;
};

TEST_F(UpdaterTest, OffersOnlyANewerVersion) {
  struct Case {
    std::string version;
    bool offered;
  };
  for (const auto& [version, offered] :
       {Case{"0.1.18", true}, Case{"1.0.0", true}, Case{"0.1.18-beta.1", true},
        Case{"0.1.17", false}, Case{"0.1.17+rebuilt", false}, Case{"0.1.17-rc.1", false},
        Case{"0.1.16", false}, Case{"0.0.99", false}}) {
    const std::string signature = make_package("new", state_->trusted, signed_for(version));
    auto service = updater(publish(version, package_url(), base64(signature)));
    const auto found = service.check();
    ASSERT_TRUE(found.has_value()) << version << ": " << found.error();
    ASSERT_EQ(found->has_value(), offered) << version;
    if (offered) {
      EXPECT_EQ((*found)->version, version);
      EXPECT_EQ((*found)->notes, "Retter fejl");
      EXPECT_EQ((*found)->date, "2026-12-01T10:00:00Z");
    } else {
      // Nothing offered means nothing to install, even after an earlier offer.
      EXPECT_FALSE(service.download_and_install().has_value()) << version;
    }
  }
  expect_untouched();
}

TEST_F(UpdaterTest, AMalformedVersionIsAnErrorNeverAnOffer) {
  for (const std::string version : {"0.1.18.1", "v0.1.18", "", "0.1.018", "latest"}) {
    auto service = updater(publish(version, package_url(), base64("x")));
    const auto found = service.check();
    ASSERT_FALSE(found.has_value()) << version;
    EXPECT_NE(found.error().find("is not a semantic version"), std::string::npos) << found.error();
  }
}

TEST_F(UpdaterTest, InstallsAValidlySignedPackageAndRestarts) {
  for (const auto form : {SignatureForm::kPrehashed, SignatureForm::kLegacy}) {
    const std::string program = std::string(
                                    "\x7f"
                                    "ELF new tavro ") +
                                (form == SignatureForm::kLegacy ? "legacy" : "prehashed");
    const std::string signature = make_package(program, state_->trusted, signed_for("0.2.0"), form);
    auto service = updater(publish("0.2.0", package_url(), base64(signature)));
    ASSERT_TRUE(service.check().value().has_value());
    const auto installed = service.download_and_install();
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(read_file(target_), program);
    EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(std::distance(fs::directory_iterator(install_folder_.path()), {}), 1)
        << "no staging file is left behind";
  }
  EXPECT_EQ(process_.restarts, 2);
}

// Every way a package or its signature can be wrong; none of them may touch the program.
TEST_F(UpdaterTest, RefusesEveryPackageThatIsNotValidlySigned) {
  const std::string program =
      "\x7f"
      "ELF new tavro";
  const auto signature_by = [&](const KeyPair& key, const std::string& comment) {
    return make_package(program, key, comment);
  };
  const auto forge_key_id = [&](std::string minisig) {
    // Keeps another key's signature but claims the trusted key's id.
    const auto trusted = minisign::parse_public_key_setting(state_->trusted.setting()).value();
    const std::size_t start = minisig.find('\n') + 1;
    const std::size_t end = minisig.find('\n', start);
    std::string raw = minisign::decode_base64(minisig.substr(start, end - start)).value();
    raw.replace(2, 8, std::string(trusted.key_id.begin(), trusted.key_id.end()));
    return minisig.replace(start, end - start, base64(raw));
  };
  struct Case {
    std::string name;
    std::function<std::string()> signature_base64;  // also writes the package
    std::function<std::string()> url;
    std::string expected_error;
  };
  const auto good = [&] { return base64(signature_by(state_->trusted, signed_for("0.2.0"))); };
  const auto url = [&] { return package_url(); };
  const Case cases[] = {
      {"no signature",
       [&] {
         signature_by(state_->trusted, signed_for("0.2.0"));
         return std::string();
       },
       url, "a signature file has four lines"},
      {"malformed base64", [&] { return "%%" + good(); }, url, "not valid base64"},
      {"signature text that is not a .minisig file",
       [&] {
         signature_by(state_->trusted, signed_for("0.2.0"));
         return base64("hello\n");
       },
       url, "a signature file has four lines"},
      {"signed by another key",
       [&] { return base64(signature_by(state_->other, signed_for("0.2.0"))); }, url,
       "not with the trusted key"},
      {"another key's signature under the trusted key id",
       [&] { return base64(forge_key_id(signature_by(state_->other, signed_for("0.2.0")))); }, url,
       "does not match the file"},
      {"a package with one byte changed",
       [&] {
         auto signature = good();
         std::string changed = program;
         changed[5] ^= 0x01;
         write_file(www() / (name_ + ".bin"), changed);
         return signature;
       },
       url, "does not match the file"},
      {"a trusted comment changed",
       [&] {
         std::string minisig = signature_by(state_->trusted, signed_for("0.2.0"));
         const std::size_t at = minisig.find("timestamp:1700000000");
         return base64(minisig.replace(at, 20, "timestamp:1800000000"));
       },
       url, "trusted comment's signature does not verify"},
      {"an old release's package offered as a new version",
       [&] { return base64(signature_by(state_->trusted, signed_for("0.1.16"))); }, url,
       "does not name version:0.2.0"},
      {"another platform's package",
       [&] {
         return base64(signature_by(state_->trusted, "version:0.2.0 platform:linux-aarch64"));
       },
       url, "does not name platform:linux-x86_64"},
      {"an endless body", good, [&] { return server().http_url("endless"); },
       "larger than the limit of 1048576 bytes"},
      {"a body announced larger than the cap", good, [&] { return server().http_url("oversized"); },
       "larger than the limit of 1048576 bytes"},
      {"a missing package", good, [&] { return server().http_url("missing.bin"); }, "HTTP 404"},
      // Served by the fixture server, so only the URL rule can refuse it.
      {"a package URL with credentials", good,
       [&] {
         return "http://user:secret@" + package_url().substr(std::string_view("http://").size());
       },
       "it carries credentials"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signature = c.signature_base64();
    auto service = updater(publish("0.2.0", c.url(), signature));
    auto result = service.check().and_then([&](auto) { return service.download_and_install(); });
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find(c.expected_error), std::string::npos) << result.error();
    expect_untouched();
  }
}

TEST_F(UpdaterTest, InstallsFromAManifestMadeByTheReleaseScript) {
  write_file(www() / (name_ + ".bin"), "released tavro");
  run("PATH=/usr/bin:$PATH " + std::string(TAVRO_MANIFEST_SCRIPT) +
      " --version 0.1.18 --platform linux-x86_64 --notes 'Retter \"fejl\"' --package '" +
      (www() / (name_ + ".bin")).string() + "' --url '" + package_url() + "' --secret-key '" +
      state_->trusted.secret_file.string() + "' --output '" + (www() / (name_ + ".json")).string() +
      "'");
  auto service = updater(server().http_url(name_ + ".json"));
  const auto found = service.check();
  ASSERT_TRUE(found.has_value()) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->notes, "Retter \"fejl\"");
  const auto installed = service.download_and_install();
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(read_file(target_), "released tavro");
}

TEST_F(UpdaterTest, ReportsARestartFailureAfterInstalling) {
  process_.restart_error = "execv failed: No such file or directory";
  const std::string signature = make_package("new", state_->trusted, signed_for("0.1.18"));
  auto service = updater(publish("0.1.18", package_url(), base64(signature)));
  ASSERT_TRUE(service.check().has_value());
  const auto installed = service.download_and_install();
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(),
            "version 0.1.18 was installed, but restarting failed: execv failed: No such file or "
            "directory");
  EXPECT_EQ(read_file(target_), "new");
}

TEST_F(UpdaterTest, InstallingNeedsAnOfferAUsableKeyAndAWritableTarget) {
  const std::string signature = make_package("new", state_->trusted, signed_for("0.1.18"));
  auto service = updater(publish("0.1.18", package_url(), base64(signature)));
  const auto unchecked = service.download_and_install();
  ASSERT_FALSE(unchecked.has_value());
  EXPECT_EQ(unchecked.error(), "there is no update to install: check first");

  auto settings_without_key =
      Updater({.endpoint = publish("0.1.18", package_url(), base64(signature)),
               .public_key = "bm90IGEga2V5Cg==",
               .current_version = "0.1.17",
               .platform = std::string(kPlatform),
               .install_target = target_,
               .ca_file = {}},
              process_);
  ASSERT_TRUE(settings_without_key.check().has_value());
  const auto keyless = settings_without_key.download_and_install();
  ASSERT_FALSE(keyless.has_value());
  EXPECT_NE(keyless.error().find("the built-in update key is unusable"), std::string::npos)
      << keyless.error();
  expect_untouched();

  EXPECT_EQ(process_.restarts, 0);
}

// A program that the package manager installed is updated by it: neither a build made for the
// package nor a program file that cannot be replaced is ever offered an update.
TEST_F(UpdaterTest, OffersNothingThatCouldNotBeInstalled) {
  const std::string signature = make_package("new", state_->trusted, signed_for("0.1.18"));
  const std::string endpoint = publish("0.1.18", package_url(), base64(signature));
  auto offered = updater(endpoint);
  ASSERT_TRUE(offered.check().value().has_value()) << "the published version is newer";

  struct Case {
    std::string what;
    bool enabled;
    fs::path target;
  };
  const fs::path folder = install_folder_.path();
  std::vector<Case> cases = {
      {"self-update off", false, target_},
      {"no such folder", true, folder / "gone" / "tavro"},
      {"not a file", true, folder},
  };
  if (::geteuid() != 0) {  // the superuser may write anywhere
    fs::create_directory(folder / "read-only");
    write_file(folder / "read-only" / "tavro", kOldProgram);
    fs::permissions(folder / "read-only", fs::perms(0555));
    cases.push_back({"a folder that is not writable", true, folder / "read-only" / "tavro"});
  }
  for (const auto& c : cases) {
    auto settings = settings_for(endpoint);
    settings.enabled = c.enabled;
    settings.install_target = c.target;
    Updater service(settings, process_);
    const auto found = service.check();
    ASSERT_TRUE(found.has_value()) << c.what << ": " << found.error();
    EXPECT_FALSE(found->has_value()) << c.what;
    EXPECT_FALSE(service.download_and_install().has_value()) << c.what;
  }
  if (::geteuid() != 0) fs::permissions(folder / "read-only", fs::perms(0755));
  EXPECT_EQ(read_file(target_), kOldProgram);
  EXPECT_EQ(process_.restarts, 0);

  // With the self-update off nothing is fetched at all: an unreachable manifest is no error.
  auto settings = settings_for("http://127.0.0.1:9/latest.json");
  settings.enabled = false;
  Updater off(settings, process_);
  const auto nothing = off.check();
  ASSERT_TRUE(nothing.has_value()) << nothing.error();
  EXPECT_FALSE(nothing->has_value());
  EXPECT_EQ(off.download_and_install().error(),
            "this build installs no updates: the package manager updates Tavro");
}

// The first start of the installed version hears of the installation once, so that it can tell
// the user; no other start does.
TEST_F(UpdaterTest, TheNextStartHearsOnceWhichVersionWasInstalled) {
  const fs::path note = install_folder_.path() / "data" / "installed_version";
  const std::string signature = make_package("new", state_->trusted, signed_for("0.1.18"));
  auto settings = settings_for(publish("0.1.18", package_url(), base64(signature)));
  settings.installed_note = note;
  Updater old_version(settings, process_);
  ASSERT_TRUE(old_version.check().value().has_value());
  ASSERT_TRUE(old_version.download_and_install().has_value());
  EXPECT_EQ(read_file(note), "0.1.18");

  settings.current_version = "0.1.18";
  Updater new_version(settings, process_);
  EXPECT_EQ(new_version.take_installed_version(), "0.1.18");
  EXPECT_EQ(new_version.take_installed_version(), std::nullopt);
  EXPECT_FALSE(fs::exists(note));

  // A note that another version left (the restart failed) says nothing about this start.
  write_file(note, "0.1.19");
  EXPECT_EQ(new_version.take_installed_version(), std::nullopt);
  EXPECT_FALSE(fs::exists(note));
  settings.installed_note.clear();
  EXPECT_EQ(Updater(settings, process_).take_installed_version(), std::nullopt);
}

TEST_F(UpdaterTest, FetchesOverVerifiedTlsAndNeverStepsDownToPlainHttp) {
  const std::string signature = make_package("new over tls", state_->trusted, signed_for("0.1.18"));
  publish("0.1.18", server().https_url(name_ + ".bin"), base64(signature));
  const std::string manifest = name_ + ".json";

  auto over_tls = updater(server().https_url(manifest));
  ASSERT_TRUE(over_tls.check().value().has_value());
  ASSERT_TRUE(over_tls.download_and_install().has_value());
  EXPECT_EQ(read_file(target_), "new over tls");

  auto redirected_within_tls = updater(server().https_url("redirect-https/" + manifest));
  EXPECT_TRUE(redirected_within_tls.check().value().has_value());

  struct Case {
    std::string name;
    std::string endpoint;
    std::string expected_error;
  };
  const Case refused[] = {
      {"a redirect from TLS to plain HTTP", server().https_url("redirect-http/" + manifest),
       "it redirects to a URL that is not https://"},
      {"a redirect from loopback HTTP to loopback HTTP",
       server().http_url("redirect-http/" + manifest),
       "it redirects to a URL that is not https://"},
      {"a URL with credentials",
       "http://user:secret@" +
           server().http_url(manifest).substr(std::string_view("http://").size()),
       "it carries credentials"},
      {"an endless manifest", server().http_url("endless"), "larger than the limit of 65536"},
      {"not a URL", "latest.json", "not an absolute URL"},
      {"another scheme", "ftp://127.0.0.1/latest.json", "only https://"},
  };
  for (const auto& c : refused) {
    const auto found = updater(c.endpoint).check();
    ASSERT_FALSE(found.has_value()) << c.name;
    EXPECT_NE(found.error().find(c.expected_error), std::string::npos)
        << c.name << ": " << found.error();
  }
}

TEST_F(UpdaterTest, RefusesAServerCertificateThatIsNotTrusted) {
  publish("0.1.18", package_url(), base64("x"));
  auto service = Updater({.endpoint = server().https_url(name_ + ".json"),
                          .public_key = state_->trusted.setting(),
                          .current_version = "0.1.17",
                          .platform = std::string(kPlatform),
                          .install_target = target_,
                          .ca_file = {}},
                         process_);
  const auto found = service.check();
  ASSERT_FALSE(found.has_value());
  EXPECT_NE(found.error().find("certificate"), std::string::npos) << found.error();
}

TEST_F(UpdaterTest, ANewerVersionWithoutAPackageForThisPlatformIsAnError) {
  const nlohmann::json manifest = {
      {"version", "0.1.18"},
      {"platforms",
       {{"windows-x86_64", {{"url", "https://tavro.example/t.exe"}, {"signature", ""}}}}}};
  write_file(www() / (name_ + ".json"), manifest.dump());
  const auto found = updater(server().http_url(name_ + ".json")).check();
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), "version 0.1.18 has no package for linux-x86_64");
}

}  // namespace
}  // namespace tavro::update
