#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/config/app_config.h"
#include "core/ports/process_control.h"
#include "core/ports/update_service.h"
#include "core/update/update_manifest.h"

namespace tavro::update {

// Caps on what the updater downloads: the manifest and the package (the tavro executable).
inline constexpr std::size_t kMaxManifestBytes = std::size_t{256} * 1024;
inline constexpr std::size_t kMaxPackageBytes = std::size_t{256} * 1024 * 1024;

struct UpdaterSettings {
  // Off when a package manager owns the program: nothing is then checked, offered or installed.
  bool enabled = true;
  std::string endpoint;                  // the manifest URL
  std::string public_key;                // base64 text of the minisign public key file
  std::string current_version;           // the running program's semantic version
  std::string platform;                  // the manifest's key for this build, e.g. linux-x86_64
  std::filesystem::path install_target;  // the program file that an update replaces
  // Where an installation notes the version it installed, for the next start to announce; empty:
  // nothing is noted.
  std::filesystem::path installed_note{};
  std::size_t max_manifest_bytes = kMaxManifestBytes;
  std::size_t max_package_bytes = kMaxPackageBytes;
  std::string ca_file;  // empty: the system's certificate store
};

// The settings of <config> (on or off, endpoint, key, version, platform), replacing the program
// at <install_target>: the running executable, resolved before anything can replace it. An
// installation leaves its version in <installed_note>.
UpdaterSettings built_in_updater_settings(const config::AppConfig& config,
                                          const std::filesystem::path& install_target,
                                          const std::filesystem::path& installed_note);

// Offers a newer signed release from the manifest, then downloads, verifies and installs it over
// the running program and restarts it. A program that cannot be replaced (one that a package
// manager installed) is offered nothing. Safe to call from any thread.
class Updater final : public UpdateService {
 public:
  Updater(UpdaterSettings settings, platform::ProcessControl& process);

  tl::expected<std::optional<UpdateInfo>, std::string> check() override;
  tl::expected<void, std::string> download_and_install() override;
  std::optional<std::string> take_installed_version() override;

 private:
  struct Offer {
    std::string version;
    PlatformPackage package;
  };

  tl::expected<std::optional<Offer>, std::string> find_offer(const UpdateManifest& manifest) const;
  tl::expected<void, std::string> install(const Offer& offer);
  void note_installed_version(const std::string& version);

  UpdaterSettings settings_;
  platform::ProcessControl& process_;
  std::mutex offer_mutex_;
  std::optional<Offer> offer_;  // what the last check found
  std::mutex install_mutex_;    // one installation at a time
};

}  // namespace tavro::update
