#pragma once
// Fixtures of the updater tests: temporary folders, minisign keys and signatures made with the
// minisign tool, and a loopback HTTP/HTTPS server for manifests and packages.

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavro::update::test_support {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& file, std::string_view bytes);
std::string read_file(const std::filesystem::path& file);
std::string base64(std::string_view bytes);

// Runs a shell command and throws, with its output, when it fails.
void run(const std::string& command);

// A password-less minisign key pair made by the minisign tool.
struct KeyPair {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  // The public key as the build setting holds it: base64 of the whole public key file.
  std::string setting() const { return base64(read_file(public_file)); }
};
KeyPair make_key_pair(const std::filesystem::path& folder, const std::string& name);

enum class SignatureForm { kPrehashed, kLegacy };

// The text of the .minisig file that the minisign tool writes for <file>.
std::string sign(const KeyPair& key, const std::filesystem::path& file,
                 const std::string& trusted_comment, SignatureForm form);

// The fixture server of fixture_server.py, serving <root> with a self-signed certificate for
// 127.0.0.1 whose file is ca_file().
class FixtureServer {
 public:
  explicit FixtureServer(const std::filesystem::path& root);
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;
  std::string http_url(std::string_view path) const;
  std::string https_url(std::string_view path) const;
  std::filesystem::path ca_file() const { return certificate_; }

 private:
  std::filesystem::path certificate_;
  std::FILE* pipe_ = nullptr;
  pid_t pid_ = -1;
  int http_port_ = 0;
  int https_port_ = 0;
};

}  // namespace tavro::update::test_support
