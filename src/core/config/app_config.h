#pragma once
// The application's build-time configuration: identity, the one window, the page's permissions
// and the updater settings. Everything here is fixed when the program is built.

#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::config {

struct ProductIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view website_url;
  std::string_view website_host;
  std::string_view target_os;
  std::string_view target_arch;
};

struct WindowSettings {
  std::string_view label;
  std::string_view content;  // the embedded page that the window loads
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool resizable;
  bool centered;
  bool decorated;
  bool focus_on_show;
  bool skip_taskbar;
};

struct UpdaterSettings {
  // Off in builds that a package manager installs and updates: nothing is then checked or offered.
  bool self_update;
  std::string_view endpoint;    // the one manifest URL
  std::string_view public_key;  // base64 text of the minisign public key file
};

// One shell operation that the page may call, named "<service>.<operation>".
struct Permission {
  std::string_view service;
  std::string_view operation;
};

struct AppConfig {
  ProductIdentity identity;
  WindowSettings main_window;
  UpdaterSettings updater;
  std::string_view backend_url;
  std::span<const Permission> permissions;
};

// The configuration compiled into this executable.
const AppConfig& app_config();

// Succeeds when the page may call <service>.<operation>; otherwise names the refused operation.
tl::expected<void, std::string> check_permission(const AppConfig& config, std::string_view service,
                                                 std::string_view operation);

}  // namespace tavro::config
