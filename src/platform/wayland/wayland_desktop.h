#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/ports/global_shortcut.h"
#include "platform/linux/desktop_seams.h"

namespace tavro::wayland_backend {

using Log = std::function<void(std::string_view line)>;

struct WaylandOptions {
  std::string app_id;                   // registered with the portal; the desktop file's name
  std::filesystem::path restore_token;  // where the remote-desktop grant is kept
  Log log;
};

// Builds the Wayland seams when $WAYLAND_DISPLAY is set and the compositor answers; the error
// says why not, and the caller then uses X11. Per seam: the compositor's protocol, else the
// desktop portal, else a stand-in that fails plainly, naming what is missing.
tl::expected<linux_backend::DesktopSeams, std::string> open_wayland_desktop(
    const WaylandOptions& options);

// The shortcut where no portal grabs keys: the desktop's own binding runs
// `tavro --correct-selection`, so there is nothing to grab. Where Tavro cannot work at all the
// tray and the command trigger say so instead of a shortcut error.
class CommandBoundShortcut final : public platform::GlobalShortcut {
 public:
  tl::expected<void, std::string> register_shortcut(std::string_view,
                                                    platform::ShortcutHandler) override {
    return {};
  }
  tl::expected<void, std::string> unregister_all() override { return {}; }
};

// Whether GNOME <major_version> (as "43"; empty when unknown) gives no program the clipboard
// without focus: the Clipboard portal came with GNOME 45.
bool gnome_lacks_clipboard_portal(std::string_view desktop, std::string_view major_version);

}  // namespace tavro::wayland_backend
