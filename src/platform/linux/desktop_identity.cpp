#include "platform/linux/desktop_identity.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tavro::linux_backend {

std::string desktop_name(std::string_view current_desktop) {
  std::string lower(current_desktop);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Each entry of the list is checked, as in "ubuntu:GNOME".
  std::stringstream entries(lower);
  for (std::string entry; std::getline(entries, entry, ':');) {
    if (entry == "gnome") return "gnome";
    if (entry == "kde") return "kde";
    if (entry == "sway") return "sway";
    if (entry == "hyprland") return "hyprland";
  }
  return "other";
}

std::string gnome_major_version(std::string_view version_xml) {
  constexpr std::string_view kOpen = "<platform>";
  const auto start = version_xml.find(kOpen);
  if (start == std::string_view::npos) return {};
  std::string major;
  for (auto i = start + kOpen.size();
       i < version_xml.size() && std::isdigit(static_cast<unsigned char>(version_xml[i])); ++i) {
    major += version_xml[i];
  }
  // GNOME 2 and 3 put the major in <platform> and the minor in <minor>; from 40 on the number
  // alone says it, and that is all the guidance needs.
  return major;
}

DesktopIdentity identify_desktop() {
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  DesktopIdentity identity{desktop_name(current != nullptr ? current : ""), {}};
  if (identity.desktop == "gnome") {
    std::ifstream record("/usr/share/gnome/gnome-version.xml");
    std::stringstream text;
    text << record.rdbuf();
    identity.version = gnome_major_version(text.str());
  } else if (identity.desktop == "kde") {
    const char* version = std::getenv("KDE_SESSION_VERSION");
    if (version != nullptr) identity.version = version;
  }
  return identity;
}

}  // namespace tavro::linux_backend
