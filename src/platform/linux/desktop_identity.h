#pragma once

#include <string>
#include <string_view>

namespace tavro::linux_backend {

// Which desktop the user runs, as the desktop_access answer names it.
struct DesktopIdentity {
  std::string desktop;  // "gnome", "kde", "sway", "hyprland" or "other"
  std::string version;  // the major version; empty when unknown
};

// The desktop of this session, from $XDG_CURRENT_DESKTOP and what the desktop says of its version
// (GNOME's running shell on the session bus, KDE's $KDE_SESSION_VERSION).
DesktopIdentity identify_desktop();

// The desktop named by <current_desktop> (the colon-separated $XDG_CURRENT_DESKTOP).
std::string desktop_name(std::string_view current_desktop);

// The major version of a version string ("43.9" gives "43"); empty when it starts with no digit.
std::string major_version(std::string_view version);

// The major version of the GNOME Shell that runs on the bus at <bus_address> (the session bus
// when empty), from its ShellVersion property; empty when no shell answers within a second.
std::string running_gnome_shell_major(const std::string& bus_address = {});

}  // namespace tavro::linux_backend
