#include "core/update/updater.h"

#include <iostream>
#include <sstream>

#include "core/config/app_config.h"
#include "core/io/file_io.h"
#include "core/update/download_url.h"
#include "core/update/executable_installer.h"
#include "core/update/http_fetch.h"
#include "core/update/minisign.h"
#include "core/update/semantic_version.h"

namespace tavro::update {
namespace {

// The signature's trusted comment names the version and platform that the release signer
// meant, so an old signed package cannot be passed off as a newer one by the manifest.
bool names(std::string_view trusted_comment, std::string_view token) {
  std::istringstream words{std::string(trusted_comment)};
  std::string word;
  while (words >> word) {
    if (word == token) return true;
  }
  return false;
}

tl::expected<void, std::string> check_signed_for(const minisign::Signature& signature,
                                                 const std::string& version,
                                                 const std::string& platform) {
  for (const std::string& token : {"version:" + version, "platform:" + platform}) {
    if (!names(signature.trusted_comment, token))
      return tl::unexpected("the package's signed comment \"" + signature.trusted_comment +
                            "\" does not name " + token);
  }
  return {};
}

}  // namespace

UpdaterSettings built_in_updater_settings(const config::AppConfig& config,
                                          const std::filesystem::path& install_target,
                                          const std::filesystem::path& installed_note) {
  return {.enabled = config.updater.self_update,
          .endpoint = std::string(config.updater.endpoint),
          .public_key = std::string(config.updater.public_key),
          .current_version = std::string(config.identity.version),
          .platform = std::string(config.identity.target_os) + "-" +
                      std::string(config.identity.target_arch),
          .install_target = install_target,
          .installed_note = installed_note,
          .max_manifest_bytes = kMaxManifestBytes,
          .max_package_bytes = kMaxPackageBytes,
          .ca_file = {}};
}

Updater::Updater(UpdaterSettings settings, platform::ProcessControl& process)
    : settings_(std::move(settings)), process_(process) {}

tl::expected<std::optional<UpdateInfo>, std::string> Updater::check() {
  // An update that could never be installed is not offered: the package manager updates a
  // program that it installed, and such a program's folder is not the user's to write.
  if (!settings_.enabled || !check_install_target(settings_.install_target)) {
    const std::lock_guard lock(offer_mutex_);
    offer_.reset();
    return std::nullopt;
  }
  auto manifest_text = fetch(settings_.endpoint, {.max_bytes = settings_.max_manifest_bytes,
                                                  .ca_file = settings_.ca_file});
  if (!manifest_text) return tl::unexpected(manifest_text.error());
  auto manifest = parse_update_manifest(*manifest_text);
  if (!manifest) return tl::unexpected(manifest.error());
  auto offer = find_offer(*manifest);
  if (!offer) return tl::unexpected(offer.error());

  const std::lock_guard lock(offer_mutex_);
  offer_ = *offer;
  if (!offer_) return std::nullopt;
  return UpdateInfo{
      .version = manifest->version, .notes = manifest->notes, .date = manifest->pub_date};
}

tl::expected<std::optional<Updater::Offer>, std::string> Updater::find_offer(
    const UpdateManifest& manifest) const {
  const auto current = SemanticVersion::parse(settings_.current_version);
  const auto offered = SemanticVersion::parse(manifest.version);
  if (!current) return tl::unexpected("the running version " + current.error());
  if (!offered) return tl::unexpected("the update manifest's version " + offered.error());
  if (*offered <= *current) return std::nullopt;
  const auto package = manifest.platforms.find(settings_.platform);
  if (package == manifest.platforms.end())
    return tl::unexpected("version " + manifest.version + " has no package for " +
                          settings_.platform);
  if (auto allowed = check_download_url(package->second.url); !allowed)
    return tl::unexpected("the package for " + settings_.platform + ": " + allowed.error());
  if (auto signature = minisign::parse_signature_file(package->second.signature_file); !signature)
    return tl::unexpected("the package's signature is malformed: " + signature.error());
  return Offer{.version = manifest.version, .package = package->second};
}

tl::expected<void, std::string> Updater::download_and_install() {
  if (!settings_.enabled)
    return tl::unexpected(
        std::string("this build installs no updates: the package manager updates Tavro"));
  const std::unique_lock installing(install_mutex_, std::try_to_lock);
  if (!installing.owns_lock())
    return tl::unexpected(std::string("an update is already being installed"));
  std::optional<Offer> offer;
  {
    const std::lock_guard lock(offer_mutex_);
    offer = offer_;
  }
  if (!offer) return tl::unexpected(std::string("there is no update to install: check first"));
  if (auto installed = install(*offer); !installed) return installed;
  note_installed_version(offer->version);
  if (auto restarted = process_.restart(); !restarted)
    return tl::unexpected("version " + offer->version +
                          " was installed, but restarting failed: " + restarted.error());
  return {};
}

std::optional<std::string> Updater::take_installed_version() {
  if (settings_.installed_note.empty()) return std::nullopt;
  auto noted = io::read_file(settings_.installed_note);
  std::error_code ignored;
  std::filesystem::remove(settings_.installed_note, ignored);
  // A note that another version left (the restart failed, and an older program runs) says
  // nothing about this one.
  if (!noted || *noted != settings_.current_version) return std::nullopt;
  return *noted;
}

void Updater::note_installed_version(const std::string& version) {
  if (settings_.installed_note.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(settings_.installed_note.parent_path(), ignored);
  // The update is in place whatever happens here; only the announcement would be missing.
  if (auto written = io::write_file(settings_.installed_note, version, io::WriteMode::kReplace);
      !written)
    std::cerr << "Kunne ikke notere den installerede version: " << written.error().message()
              << '\n';
}

tl::expected<void, std::string> Updater::install(const Offer& offer) {
  const auto key = minisign::parse_public_key_setting(settings_.public_key);
  if (!key) return tl::unexpected("the built-in update key is unusable: " + key.error());
  const auto signature = minisign::parse_signature_file(offer.package.signature_file);
  if (!signature)
    return tl::unexpected("the package's signature is malformed: " + signature.error());
  if (auto usable = check_install_target(settings_.install_target); !usable) return usable;
  const auto package = fetch(
      offer.package.url, {.max_bytes = settings_.max_package_bytes, .ca_file = settings_.ca_file});
  if (!package) return tl::unexpected(package.error());
  // Nothing of the package is written where it could run before this point.
  if (auto verified = minisign::verify(*key, *signature, *package); !verified)
    return tl::unexpected("the update package is refused: " + verified.error());
  if (auto meant = check_signed_for(*signature, offer.version, settings_.platform); !meant)
    return tl::unexpected("the update package is refused: " + meant.error());
  return install_executable(settings_.install_target, *package);
}

}  // namespace tavro::update
