#include "update_test_support.h"

#include <signal.h>
#include <sodium.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavro::update::test_support {
namespace {

std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavro-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

void run(const std::string& command) {
  const std::string with_output = command + " 2>&1";
  std::FILE* pipe = ::popen(with_output.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + output);
}

KeyPair make_key_pair(const std::filesystem::path& folder, const std::string& name) {
  KeyPair key{folder / (name + ".pub"), folder / (name + ".key")};
  run(std::string(TAVRO_MINISIGN) + " -G -W -p " + quoted(key.public_file) + " -s " +
      quoted(key.secret_file));
  return key;
}

std::string sign(const KeyPair& key, const std::filesystem::path& file,
                 const std::string& trusted_comment, SignatureForm form) {
  const std::filesystem::path signature = file.string() + ".minisig";
  run(std::string(TAVRO_MINISIGN) + " -S" + (form == SignatureForm::kLegacy ? " -l" : "") + " -s " +
      quoted(key.secret_file) + " -m " + quoted(file) + " -x " + quoted(signature) + " -t '" +
      trusted_comment + "'");
  return read_file(signature);
}

FixtureServer::FixtureServer(const std::filesystem::path& root)
    : certificate_(root.parent_path() / "server-cert.pem") {
  const auto key = root.parent_path() / "server-key.pem";
  run(std::string(TAVRO_OPENSSL) +
      " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
      quoted(key) + " -out " + quoted(certificate_));
  const std::string command = std::string("exec ") + TAVRO_PYTHON + " " + TAVRO_FIXTURE_SERVER +
                              " " + quoted(root) + " " + quoted(certificate_) + " " + quoted(key);
  pipe_ = ::popen(command.c_str(), "r");
  if (pipe_ == nullptr || std::fscanf(pipe_, "%d %d %d", &pid_, &http_port_, &https_port_) != 3)
    throw std::runtime_error("the fixture server did not start");
}

FixtureServer::~FixtureServer() {
  if (pid_ > 0) ::kill(pid_, SIGTERM);
  if (pipe_ != nullptr) ::pclose(pipe_);
}

std::string FixtureServer::http_url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + "/" + std::string(path);
}

std::string FixtureServer::https_url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(https_port_) + "/" + std::string(path);
}

}  // namespace tavro::update::test_support
