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

// The desktop of this session, from $XDG_CURRENT_DESKTOP and the desktop's own version records.
DesktopIdentity identify_desktop();

// The desktop named by <current_desktop> (the colon-separated $XDG_CURRENT_DESKTOP).
std::string desktop_name(std::string_view current_desktop);

// The major version in GNOME's version record (gnome-version.xml); empty when it names none.
std::string gnome_major_version(std::string_view version_xml);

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
