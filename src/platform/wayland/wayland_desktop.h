#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/ports/clipboard.h"
#include "core/ports/desktop_access.h"
#include "core/ports/global_shortcut.h"
#include "core/ports/key_injector.h"

namespace tavro::portal {
class PortalBus;
class PortalGlobalShortcut;
class RemoteDesktopSession;
}  // namespace tavro::portal

namespace tavro::wayland_backend {

// The seams on a Wayland desktop: each part that the compositor or the desktop portal offers,
// and a stand-in that fails plainly, naming what is missing, for each part neither offers.
struct WaylandDesktop {
  WaylandDesktop();
  WaylandDesktop(WaylandDesktop&&) noexcept;
  ~WaylandDesktop();
  // The portal's parts come first, so that they outlive the seams built on them.
  std::unique_ptr<portal::PortalBus> portal_bus;
  std::unique_ptr<portal::RemoteDesktopSession> portal_session;
  std::unique_ptr<platform::KeyInjector> injector;
  std::unique_ptr<platform::Clipboard> clipboard;
  std::unique_ptr<platform::GlobalShortcut> shortcut;
  std::unique_ptr<platform::DesktopAccess> access;
  // The shortcut through the GlobalShortcuts portal, when that is in use; owned by <shortcut>.
  portal::PortalGlobalShortcut* portal_shortcut = nullptr;
  // The choice and each seam's implementation, for the diagnostic log at start.
  std::vector<std::string> description;
  // Why Tavro cannot work on this desktop at all, for the command trigger's answer; empty where
  // it can.
  std::string unusable;
  // The tray status that says so ("error-desktop-gnome" or "error-desktop"); empty where it can.
  std::string unusable_status;
};

using Log = std::function<void(std::string_view line)>;

struct WaylandOptions {
  std::string app_id;                   // registered with the portal; the desktop file's name
  std::filesystem::path restore_token;  // where the remote-desktop grant is kept
  std::string desktop;                  // as in the desktop_access answer
  std::string desktop_version;
  Log log;
};

// Builds the Wayland seams when $WAYLAND_DISPLAY is set and the compositor answers; the error
// says why not, and the caller then uses X11. Per seam: the compositor's protocol, else the
// desktop portal, else a stand-in that names what is missing.
tl::expected<WaylandDesktop, std::string> open_wayland_desktop(const WaylandOptions& options);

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
