#include "platform/linux/xdg_folders.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

namespace tavro::linux_backend {
namespace {

tl::expected<std::filesystem::path, std::string> home_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return tl::unexpected(std::string("the home folder is unknown: HOME is not set"));
  }
  return std::filesystem::path(home);
}

// $<variable> when it holds an absolute path, otherwise $HOME/<fallback>.
tl::expected<std::filesystem::path, std::string> base_dir(const char* variable,
                                                          const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && *value == '/') return std::filesystem::path(value);
  auto home = home_dir();
  if (!home) return home;
  return *home / fallback;
}

// The XDG_DOWNLOAD_DIR line of user-dirs.dirs, with $HOME expanded, if there is one.
std::optional<std::filesystem::path> user_dirs_download(const std::filesystem::path& config,
                                                        const std::filesystem::path& home) {
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=\"";
  while (std::getline(in, line)) {
    if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.starts_with("$HOME"))
      return home / std::filesystem::path(value.substr(5)).relative_path();
    if (value.starts_with('/')) return std::filesystem::path(value);
  }
  return std::nullopt;
}

}  // namespace

tl::expected<std::filesystem::path, std::string> XdgFolders::app_data_dir() const {
  auto base = base_dir("XDG_DATA_HOME", ".local/share");
  if (!base) return base;
  return *base / app_id_;
}

tl::expected<std::filesystem::path, std::string> XdgFolders::app_log_dir() const {
  auto base = base_dir("XDG_STATE_HOME", ".local/state");
  if (!base) return base;
  return *base / app_id_;
}

tl::expected<std::filesystem::path, std::string> XdgFolders::downloads_dir() const {
  auto home = home_dir();
  if (!home) return home;
  auto config = base_dir("XDG_CONFIG_HOME", ".config");
  if (!config) return tl::unexpected(config.error());
  if (auto configured = user_dirs_download(*config, *home)) return *configured;
  return *home / "Downloads";
}

tl::expected<std::filesystem::path, std::string> XdgFolders::runtime_dir() const {
  // No fallback: a folder that other users could enter would not keep the user's text private.
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (value == nullptr || *value != '/') {
    return tl::unexpected(
        std::string("the session's private runtime folder is unknown: XDG_RUNTIME_DIR is not set"));
  }
  return std::filesystem::path(value);
}

}  // namespace tavro::linux_backend
