#pragma once

#include <string>

#include <tl/expected.hpp>

namespace tavro::platform {

// What the desktop in use lets Tavro do, in the words of the page's contract.
struct DesktopAccessReport {
  std::string session;          // "x11" or "wayland"
  std::string desktop;          // "gnome", "kde", "sway", "hyprland" or "other"
  std::string desktop_version;  // the major version, e.g. "46"; empty when unknown
  std::string shortcut;         // "x11-grab", "portal" or "command-only"
  std::string keys;             // "xtest", "virtual-keyboard", "portal" or "none"
  std::string clipboard;        // "x11", "data-control", "portal" or "none"
  std::string consent;          // "not-needed", "needed", "granted" or "refused"
  // How the desktop asks: "dialog", or "panel-item" where it grants at once and shows an item
  // in its panel instead (KDE Plasma 5, to a program without an app id).
  std::string consent_prompt = "dialog";
  std::string gnome_shortcut = "not-applicable";  // "absent", "present" or "not-applicable"
  // Whether a panel shows Tavro's tray icon: "present" or "absent" (stock GNOME).
  std::string tray = "present";
};

// Why asking for input access brought no answer.
enum class InputAccessFailure {
  kUnavailable,  // this desktop has no way to grant it (no portal)
  kNoAnswer,     // the desktop did not answer within the bound
  kFailed,       // the desktop's service failed or left
};

// The desktop's access for Tavro: what it offers, and the consent that some desktops ask for.
class DesktopAccess {
 public:
  virtual ~DesktopAccess() = default;
  // What the desktop offers now; answers at once.
  virtual DesktopAccessReport report() = 0;
  // Starts or restores the session that needs the user's consent, which may show the desktop's
  // dialog, and answers the consent ("granted", "refused" or "not-needed"); blocks meanwhile.
  virtual tl::expected<std::string, InputAccessFailure> request_input_access() = 0;
};

}  // namespace tavro::platform
