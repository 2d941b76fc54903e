#pragma once

#include <map>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::update {

// Where one platform's package lies and the text of its .minisig file.
struct PlatformPackage {
  std::string url;
  std::string signature_file;  // decoded from the manifest's base64
};

// The published manifest ("latest.json"); its format is described in the README.
struct UpdateManifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::map<std::string, PlatformPackage, std::less<>> platforms;
};

// Reads a manifest; any missing key, wrong type or undecodable signature is an error.
tl::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json_text);

}  // namespace tavro::update
