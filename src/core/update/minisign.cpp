#include "core/update/minisign.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <sodium.h>

#include "core/text/lines_of.h"

namespace tavro::update::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void ensure_sodium() {
  static std::once_flag once;
  // sodium_init only fails when no random source exists, which verification does not need.
  std::call_once(once, [] {
    if (sodium_init() < 0) return;
  });
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, std::string_view bytes) {
  std::memcpy(target.data(), bytes.data(), N);
}

std::string key_id_text(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number in upper-case hex.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text += kHex[*byte >> 4];
    text += kHex[*byte & 0xF];
  }
  return text;
}

const auto* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

tl::expected<std::string, std::string> decode_base64(std::string_view text) {
  ensure_sodium();
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  const int status =
      sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
  if (status != 0 || end != text.data() + text.size())
    return tl::unexpected(std::string("not valid base64"));
  bytes.resize(length);
  return bytes;
}

tl::expected<PublicKey, std::string> parse_public_key_file(std::string_view file_text) {
  const auto lines = text::lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
    return tl::unexpected(
        std::string("a public key file has two lines: an untrusted comment and the key"));
  const auto key = decode_base64(lines[1]);
  if (!key) return tl::unexpected("the key line is " + key.error());
  if (key->size() != 2 + 8 + 32 || !key->starts_with("Ed"))
    return tl::unexpected(std::string("the key line is not an Ed25519 minisign public key"));
  PublicKey result;
  copy_into(result.key_id, std::string_view(*key).substr(2, 8));
  copy_into(result.ed25519, std::string_view(*key).substr(10, 32));
  return result;
}

tl::expected<PublicKey, std::string> parse_public_key_setting(std::string_view base64_file) {
  const auto file_text = decode_base64(base64_file);
  if (!file_text) return tl::unexpected("the public key setting is " + file_text.error());
  return parse_public_key_file(*file_text);
}

tl::expected<Signature, std::string> parse_signature_file(std::string_view file_text) {
  const auto lines = text::lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix))
    return tl::unexpected(std::string(
        "a signature file has four lines: untrusted comment, signature, trusted comment, "
        "global signature"));
  const auto signature = decode_base64(lines[1]);
  if (!signature) return tl::unexpected("the signature line is " + signature.error());
  if (signature->size() != 2 + 8 + 64)
    return tl::unexpected(std::string("the signature line has the wrong length"));
  Signature result;
  if (signature->starts_with("ED")) {
    result.algorithm = Algorithm::kPrehashed;
  } else if (signature->starts_with("Ed")) {
    result.algorithm = Algorithm::kLegacy;
  } else {
    return tl::unexpected(std::string("the signature uses an unknown algorithm"));
  }
  copy_into(result.key_id, std::string_view(*signature).substr(2, 8));
  copy_into(result.signature, std::string_view(*signature).substr(10, 64));
  result.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = decode_base64(lines[3]);
  if (!global) return tl::unexpected("the global signature line is " + global.error());
  if (global->size() != 64)
    return tl::unexpected(std::string("the global signature line has the wrong length"));
  copy_into(result.global_signature, *global);
  return result;
}

tl::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                       std::string_view data) {
  ensure_sodium();
  if (signature.key_id != key.key_id)
    return tl::unexpected("the signature was made with key " + key_id_text(signature.key_id) +
                          ", not with the trusted key " + key_id_text(key.key_id));
  std::string_view signed_message = data;
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  if (signature.algorithm == Algorithm::kPrehashed) {
    crypto_generichash(hash.data(), hash.size(), bytes_of(data), data.size(), nullptr, 0);
    signed_message = std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size());
  }
  if (crypto_sign_verify_detached(signature.signature.data(), bytes_of(signed_message),
                                  signed_message.size(), key.ed25519.data()) != 0)
    return tl::unexpected(std::string("the signature does not match the file"));
  // The trusted comment is signed together with the file's signature.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()),
                             signature.signature.size());
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(), bytes_of(global_message),
                                  global_message.size(), key.ed25519.data()) != 0)
    return tl::unexpected(std::string("the trusted comment's signature does not verify"));
  return {};
}

}  // namespace tavro::update::minisign
