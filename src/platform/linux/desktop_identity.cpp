/*
 * Works out the desktop name and major version of the session. desktop_name lowercases
 * $XDG_CURRENT_DESKTOP and picks the first recognised entry; identify_desktop then takes the
 * version from the running GNOME Shell over D-Bus, or from KDE's environment variable, and leaves
 * it empty for other desktops.
 */
#include "platform/linux/desktop_identity.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/linux/bus_property.h"

namespace tavro::linux_backend {

std::string desktop_name(std::string_view current_desktop) {
  std::string lower(current_desktop);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Each entry of the list is checked, as in "ubuntu:GNOME".
  std::stringstream entries(lower);
  // The first known entry wins: "ubuntu:GNOME" skips ubuntu and gives gnome, and "X-Cinnamon"
  // gives other.
  for (std::string entry; std::getline(entries, entry, ':');) {
    if (entry == "gnome") return "gnome";
    if (entry == "kde") return "kde";
    if (entry == "sway") return "sway";
    if (entry == "hyprland") return "hyprland";
  }
  return "other";
}

std::string major_version(std::string_view version) {
  std::string major;
  // Only leading digits count: "45.2" gives "45", and "v45" gives an empty string.
  for (const char c : version) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) break;
    major += c;
  }
  return major;
}

std::string running_gnome_shell_major(const std::string& bus_address) {
  // GNOME removed its version file in 43; the running shell says its version itself.
  GVariant* value = read_bus_property(bus_address, "org.gnome.Shell", "/org/gnome/Shell",
                                      "org.gnome.Shell", "ShellVersion");
  if (value == nullptr) return {};
  std::string major;
  // A property of any other type leaves the version empty rather than failing.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    major = major_version(g_variant_get_string(value, nullptr));
  }
  g_variant_unref(value);
  return major;
}

DesktopIdentity identify_desktop() {
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  // An unset variable is read as empty, which gives "other".
  DesktopIdentity identity{desktop_name(current != nullptr ? current : ""), {}};
  if (identity.desktop == "gnome") {
    identity.version = running_gnome_shell_major();
  } else if (identity.desktop == "kde") {
    const char* version = std::getenv("KDE_SESSION_VERSION");
    // Taken as it stands, without passing through major_version.
    if (version != nullptr) identity.version = version;
  }
  return identity;
}

}  // namespace tavro::linux_backend
