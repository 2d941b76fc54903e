#pragma once

#include <string>
#include <string_view>

#include "core/ports/desktop_access.h"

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

// What an X11 session offers: the key grab, XTest and the X clipboard, with no consent to ask.
class X11DesktopAccess final : public platform::DesktopAccess {
 public:
  explicit X11DesktopAccess(DesktopIdentity identity) : identity_(std::move(identity)) {}
  platform::DesktopAccessReport report() override {
    platform::DesktopAccessReport report;
    report.session = "x11";
    report.desktop = identity_.desktop;
    report.desktop_version = identity_.version;
    report.shortcut = "x11-grab";
    report.keys = "xtest";
    report.clipboard = "x11";
    report.consent = "not-needed";
    return report;
  }
  tl::expected<std::string, platform::InputAccessFailure> request_input_access() override {
    return std::string("not-needed");
  }

 private:
  DesktopIdentity identity_;
};

}  // namespace tavro::linux_backend
