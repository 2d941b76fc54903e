#include "core/update/update_manifest.h"

#include <nlohmann/json.hpp>

#include "core/update/minisign.h"

namespace tavro::update {
namespace {

using Json = nlohmann::json;

tl::expected<std::string, std::string> string_at(const Json& object, const std::string& key,
                                                 const std::string& where, bool required) {
  const auto found = object.find(key);
  if (found == object.end()) {
    if (!required) return std::string();
    return tl::unexpected(where + " has no \"" + key + "\"");
  }
  if (!found->is_string()) return tl::unexpected(where + "'s \"" + key + "\" is not a string");
  return found->get<std::string>();
}

tl::expected<PlatformPackage, std::string> parse_package(const std::string& platform,
                                                         const Json& entry) {
  const std::string where = "the package for \"" + platform + "\"";
  if (!entry.is_object()) return tl::unexpected(where + " is not an object");
  auto url = string_at(entry, "url", where, true);
  if (!url) return tl::unexpected(url.error());
  auto signature = string_at(entry, "signature", where, true);
  if (!signature) return tl::unexpected(signature.error());
  auto signature_file = minisign::decode_base64(*signature);
  if (!signature_file)
    return tl::unexpected(where + "'s \"signature\" is " + signature_file.error());
  return PlatformPackage{.url = std::move(*url), .signature_file = std::move(*signature_file)};
}

}  // namespace

tl::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json_text) {
  const Json json = Json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return tl::unexpected(std::string("the update manifest is not JSON"));
  const std::string where = "the update manifest";
  if (!json.is_object()) return tl::unexpected(where + " is not a JSON object");
  UpdateManifest manifest;
  for (auto [key, target, required] : {std::tuple{"version", &manifest.version, true},
                                       {"notes", &manifest.notes, false},
                                       {"pub_date", &manifest.pub_date, false}}) {
    auto value = string_at(json, key, where, required);
    if (!value) return tl::unexpected(value.error());
    *target = std::move(*value);
  }
  const auto platforms = json.find("platforms");
  if (platforms == json.end() || !platforms->is_object())
    return tl::unexpected(where + " has no \"platforms\" object");
  for (const auto& [platform, entry] : platforms->items()) {
    auto package = parse_package(platform, entry);
    if (!package) return tl::unexpected(package.error());
    manifest.platforms.emplace(platform, std::move(*package));
  }
  return manifest;
}

}  // namespace tavro::update
