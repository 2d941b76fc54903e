#pragma once
// The minisign public key and signature formats, and the verification of a file against them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::update::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> ed25519{};
};

enum class Algorithm {
  kLegacy,     // "Ed": Ed25519 over the file itself
  kPrehashed,  // "ED": Ed25519 over the BLAKE2b-512 hash of the file
};

struct Signature {
  Algorithm algorithm = Algorithm::kPrehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Decodes standard base64 (padding required, no white space); fails on anything else.
tl::expected<std::string, std::string> decode_base64(std::string_view text);

// Reads a public key from the text of a minisign public key file (comment line, key line).
tl::expected<PublicKey, std::string> parse_public_key_file(std::string_view file_text);

// Reads a public key given as the base64 text of a whole public key file.
tl::expected<PublicKey, std::string> parse_public_key_setting(std::string_view base64_file);

// Reads the four-line text of a .minisig file.
tl::expected<Signature, std::string> parse_signature_file(std::string_view file_text);

// Succeeds only when <signature> was made by <key> over exactly <data> and its trusted comment
// is the one that the key signed.
tl::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                       std::string_view data);

}  // namespace tavro::update::minisign
