#include "core/config/app_config.h"

#include <algorithm>
#include <array>

#include "tavro/build_settings.h"

namespace tavro::config {
namespace {

// What the page may call of the shell's services. Everything else is refused. The table is the
// page's whole contract with its shell, and so wider than what this host serves
// (commands::ShellServices): a permitted operation that is not served answers "... is permitted
// but this host does not provide it", which tells a missing feature apart from a refused call.
constexpr auto kPermissions = std::to_array<Permission>({
    // application information
    {"app", "version"},
    {"app", "identifier"},
    {"app", "bundle_type"},
    {"app", "shell_version"},
    {"app", "register_listener"},
    {"app", "remove_listener"},
    {"app", "supports_multiple_windows"},
    // start at login
    {"autostart", "is_enabled"},
    {"autostart", "enable"},
    {"autostart", "disable"},
    // clipboard: plain text only
    {"clipboard", "read_text"},
    {"clipboard", "write_text"},
    // events
    {"event", "listen"},
    {"event", "unlisten"},
    {"event", "emit"},
    {"event", "emit_to"},
    // global shortcuts: no query and no single unregistering
    {"global_shortcut", "register"},
    {"global_shortcut", "unregister_all"},
    // images
    {"image", "new"},
    {"image", "from_bytes"},
    {"image", "from_path"},
    {"image", "rgba"},
    {"image", "size"},
    // menus
    {"menu", "new"},
    {"menu", "create_default"},
    {"menu", "append"},
    {"menu", "prepend"},
    {"menu", "insert"},
    {"menu", "remove"},
    {"menu", "remove_at"},
    {"menu", "items"},
    {"menu", "text"},
    {"menu", "set_text"},
    {"menu", "set_enabled"},
    {"menu", "is_checked"},
    {"menu", "set_checked"},
    {"menu", "set_accelerator"},
    {"menu", "set_icon"},
    {"menu", "popup"},
    {"menu", "set_as_app_menu"},
    {"menu", "set_as_window_menu"},
    {"menu", "set_as_windows_menu"},
    {"menu", "set_as_help_menu"},
    // opener
    {"opener", "open_url"},
    {"opener", "reveal_item_in_dir"},
    // paths
    {"path", "basename"},
    {"path", "dirname"},
    {"path", "extname"},
    {"path", "is_absolute"},
    {"path", "join"},
    {"path", "normalize"},
    {"path", "resolve"},
    {"path", "resolve_directory"},
    // process
    {"process", "exit"},
    {"process", "restart"},
    // resources
    {"resources", "close"},
    // tray
    {"tray", "get_by_id"},
    {"tray", "remove_by_id"},
    {"tray", "set_icon"},
    {"tray", "set_icon_as_template"},
    {"tray", "set_menu"},
    {"tray", "set_show_menu_on_left_click"},
    {"tray", "set_temp_dir_path"},
    {"tray", "set_title"},
    {"tray", "set_tooltip"},
    {"tray", "set_visible"},
    // updater
    {"updater", "check"},
    {"updater", "download"},
    {"updater", "install"},
    {"updater", "download_and_install"},
    // the version that an update installed just before this start, once
    {"updater", "take_installed_version"},
    // webview
    {"webview", "get_all_webviews"},
    {"webview", "position"},
    {"webview", "size"},
    {"webview", "toggle_devtools"},
    // window: read-only queries and the maximise toggle
    {"window", "activity_name"},
    {"window", "available_monitors"},
    {"window", "current_monitor"},
    {"window", "primary_monitor"},
    {"window", "monitor_from_point"},
    {"window", "cursor_position"},
    {"window", "get_all_windows"},
    {"window", "inner_position"},
    {"window", "outer_position"},
    {"window", "inner_size"},
    {"window", "outer_size"},
    {"window", "scale_factor"},
    {"window", "scene_identifier"},
    {"window", "theme"},
    {"window", "title"},
    {"window", "is_always_on_top"},
    {"window", "is_closable"},
    {"window", "is_decorated"},
    {"window", "is_enabled"},
    {"window", "is_focused"},
    {"window", "is_fullscreen"},
    {"window", "is_maximizable"},
    {"window", "is_maximized"},
    {"window", "is_minimizable"},
    {"window", "is_minimized"},
    {"window", "is_resizable"},
    {"window", "is_visible"},
    {"window", "toggle_maximize"},
});

const AppConfig kAppConfig{
    .identity = {.product_name = "Tavro",
                 .version = build::kVersion,
                 .identifier = build::kAppId,
                 .website_url = build::kWebsiteUrl,
                 .website_host = build::kWebsiteHost,
                 .target_os = build::kTargetOs,
                 .target_arch = build::kTargetArch},
    .main_window = {.label = "main",
                    .content = "index.html",
                    .title = "Tavro",
                    .width = 660,
                    .height = 900,
                    // The design's size at 100 %: the window grows with the text scale and zoom up
                    // to the screen's free room, and may be made as small as this.
                    .min_width = 420,
                    .min_height = 480,
                    .resizable = true,
                    .centered = true,
                    .decorated = true,
                    .focus_on_show = true,
                    .skip_taskbar = false},
    .updater = {.self_update = build::kSelfUpdate,
                .endpoint = build::kUpdateEndpoint,
                .public_key = build::kUpdatePubkey},
    .backend_url = build::kBackendUrl,
    .permissions = kPermissions,
};

}  // namespace

const AppConfig& app_config() {
  return kAppConfig;
}

tl::expected<void, std::string> check_permission(const AppConfig& config, std::string_view service,
                                                 std::string_view operation) {
  const bool granted = std::ranges::any_of(config.permissions, [&](const Permission& permission) {
    return permission.service == service && permission.operation == operation;
  });
  if (granted) return {};
  return tl::unexpected("permission denied: the page may not call " + std::string(service) + "." +
                        std::string(operation));
}

}  // namespace tavro::config
