#include "platform/wayland/wayland_desktop.h"

#include <glib.h>

#include "platform/linux/desktop_identity.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/no_key_injector.h"
#include "platform/portal/portal_bus.h"
#include "platform/portal/portal_clipboard.h"
#include "platform/portal/portal_global_shortcut.h"
#include "platform/portal/portal_key_injector.h"
#include "platform/portal/remote_desktop_session.h"
#include "platform/wayland/data_control_clipboard.h"
#include "platform/wayland/virtual_keyboard_injector.h"
#include "platform/wayland/wayland_connection.h"

namespace tavro::wayland_backend {
namespace {

constexpr std::uint32_t kKeyboardDevice = 1;
// How long Ctrl+C waits for the user to let go of the shortcut's keys.
constexpr std::chrono::seconds kReleaseLimit{1};

// Stands in for clipboard access that this desktop does not offer without focus.
class NoClipboard final : public platform::Clipboard {
 public:
  explicit NoClipboard(std::string missing) : missing_(std::move(missing)) {}
  void read_text(std::chrono::milliseconds, platform::ClipboardTextReply reply) override {
    reply(tl::unexpected(missing_));
  }
  tl::expected<void, std::string> write_text(std::string_view) override {
    return tl::unexpected(missing_);
  }
  platform::ClipboardMark content_mark() override { return 0; }
  // No change can be seen, so no copy ever counts.
  bool wait_for_new_content(platform::ClipboardMark, std::chrono::milliseconds) override {
    return false;
  }

 private:
  std::string missing_;
};

// The desktop portal's parts that the seams are built on; they outlive the seams.
struct PortalParts {
  // Where the portal's replies and signals are handed to: the GTK main loop.
  linux_backend::GlibMainLoop main;
  std::unique_ptr<portal::PortalBus> bus;
  std::unique_ptr<portal::RemoteDesktopSession> session;
  // The shortcut through the GlobalShortcuts portal, when that is in use; owned by the seams.
  portal::PortalGlobalShortcut* shortcut = nullptr;
};

// What the Wayland desktop offers, and the consent of the portal session where one is used.
class WaylandDesktopAccess final : public platform::DesktopAccess {
 public:
  WaylandDesktopAccess(platform::DesktopAccessReport report, const PortalParts& portal)
      : report_(std::move(report)), portal_(portal) {}

  platform::DesktopAccessReport report() override {
    auto report = report_;
    if (portal_.session) report.consent = consent_name(portal_.session->consent());
    // A shortcut that the desktop did not bind leaves the user a binding of their own.
    if (portal_.shortcut != nullptr &&
        portal_.shortcut->binding() == portal::ShortcutBinding::kUnbound) {
      report.shortcut = "command-only";
    }
    return report;
  }

  tl::expected<std::string, platform::InputAccessFailure> request_input_access() override {
    if (!portal_.session) {
      if (report_.keys == "none") return tl::unexpected(platform::InputAccessFailure::kUnavailable);
      return std::string("not-needed");
    }
    if (auto started = portal_.session->start(); !started) {
      switch (started.error().failure) {
        case portal::PortalFailure::kRefused:
        case portal::PortalFailure::kEnded:
          return std::string("refused");
        case portal::PortalFailure::kNoAnswer:
          return tl::unexpected(platform::InputAccessFailure::kNoAnswer);
        case portal::PortalFailure::kGone:
        case portal::PortalFailure::kCallFailed:
          return tl::unexpected(platform::InputAccessFailure::kFailed);
      }
    }
    return std::string("granted");
  }

 private:
  static const char* consent_name(portal::Consent consent) {
    switch (consent) {
      case portal::Consent::kGranted:
        return "granted";
      case portal::Consent::kRefused:
        return "refused";
      case portal::Consent::kNeeded:
        break;
    }
    return "needed";
  }

  platform::DesktopAccessReport report_;
  const PortalParts& portal_;
};

// What the desktop portal offers this program.
struct PortalOffer {
  bool keys = false;
  bool clipboard = false;
  bool shortcuts = false;
};

PortalOffer probe_portal(portal::PortalBus& bus, const WaylandOptions& options) {
  // Newer portals refuse sessions to a host program whose app id they do not know.
  if (auto registered = bus.register_app_id(options.app_id); !registered) {
    options.log("Portal: none in use (" + registered.error() + ")");
    return {};
  }
  PortalOffer offer;
  const std::uint32_t remote_desktop =
      bus.interface_version("org.freedesktop.portal.RemoteDesktop");
  if (remote_desktop > 0) {
    const portal::Variant types =
        bus.property("org.freedesktop.portal.RemoteDesktop", "AvailableDeviceTypes");
    offer.keys = types && g_variant_is_of_type(types.get(), G_VARIANT_TYPE_UINT32) &&
                 (g_variant_get_uint32(types.get()) & kKeyboardDevice) != 0;
  }
  // The Clipboard portal lives inside a RemoteDesktop session, from RemoteDesktop 2 on.
  offer.clipboard = offer.keys && remote_desktop >= 2 &&
                    bus.interface_version("org.freedesktop.portal.Clipboard") > 0;
  offer.shortcuts = bus.interface_version("org.freedesktop.portal.GlobalShortcuts") > 0;
  return offer;
}

// What the compositor and the portal offer here, and which of it the seams take: keys without
// the clipboard, or the clipboard without keys, do nothing for the user, so no portal session
// is opened for them and no consent asked.
struct Findings {
  linux_backend::DesktopIdentity identity;
  tl::expected<std::unique_ptr<VirtualKeyboardInjector>, std::string> keyboard;
  tl::expected<std::unique_ptr<DataControlClipboard>, std::string> data_control;
  PortalOffer offer = {};
  bool old_gnome = false;
  bool portal_keys = false;
  bool portal_clipboard = false;
};

Findings find_offers(const WaylandOptions& options, PortalParts& portal) {
  Findings found{.identity = linux_backend::identify_desktop(),
                 .keyboard = VirtualKeyboardInjector::open(),
                 .data_control = DataControlClipboard::open(options.log)};
  if (auto bus = portal::PortalBus::connect("", options.log)) {
    portal.bus = std::move(*bus);
    found.offer = probe_portal(*portal.bus, options);
  } else {
    options.log("Portal: none in use (" + bus.error() + ")");
  }
  found.old_gnome = gnome_lacks_clipboard_portal(found.identity.desktop, found.identity.version);
  const bool can_work = !found.old_gnome && (found.keyboard || found.offer.keys) &&
                        (found.data_control || found.offer.clipboard);
  found.portal_keys = can_work && !found.keyboard && found.offer.keys;
  found.portal_clipboard = can_work && !found.data_control && found.offer.clipboard;
  return found;
}

// A seam as its chooser picked it: besides the implementation and its log name, its value in
// the desktop_access answer and, for a stand-in, the part that is missing and why.
template <typename Seam>
struct Choice {
  linux_backend::ChosenSeam<Seam> chosen;
  std::string report;
  std::string missing;
};

Choice<platform::KeyInjector> choose_keys(Findings& found, PortalParts& portal) {
  if (found.keyboard) {
    return {{std::move(*found.keyboard), "virtual keyboard (zwp_virtual_keyboard_v1)"},
            "virtual-keyboard",
            {}};
  }
  if (found.portal_keys) {
    // Ctrl+C waits until the portal reports the shortcut's keys up: GNOME leaks held keys into
    // injected ones.
    auto injector = std::make_unique<portal::PortalKeyInjector>(*portal.session, [&portal] {
      if (portal.shortcut != nullptr) portal.shortcut->await_release(kReleaseLimit);
    });
    return {{std::move(injector), "RemoteDesktop portal (NotifyKeyboardKeysym)"}, "portal", {}};
  }
  std::string missing;
  if (!found.offer.keys) {
    missing = "Tavro cannot press Ctrl+C and Ctrl+V here: " + found.keyboard.error() +
              ", and no RemoteDesktop portal offers a keyboard";
  }
  return {{std::make_unique<linux_backend::NoKeyInjector>("Wayland"), "none"},
          found.offer.keys ? "portal" : "none",
          std::move(missing)};
}

Choice<platform::Clipboard> choose_clipboard(Findings& found, PortalParts& portal) {
  if (found.data_control) {
    std::string name = (*found.data_control)->protocol_name();
    return {{std::move(*found.data_control), std::move(name)}, "data-control", {}};
  }
  if (found.portal_clipboard) {
    return {{std::make_unique<portal::PortalClipboard>(*portal.session, portal.main),
             "Clipboard portal in the RemoteDesktop session"},
            "portal",
            {}};
  }
  const std::string part = "Tavro cannot read the clipboard without focus here";
  if (found.old_gnome) {
    const std::string why = "GNOME " + found.identity.version +
                            " lets no program read the clipboard without focus (the Clipboard "
                            "portal came with GNOME 45)";
    return {{std::make_unique<NoClipboard>("Tavro cannot read the clipboard here: " + why), "none"},
            "none",
            part + ": " + why};
  }
  const std::string why = found.data_control.error() + ", and no Clipboard portal";
  return {{std::make_unique<NoClipboard>(part + ": " + why), "none"}, "none", part + ": " + why};
}

// The portal's shortcut only where Tavro can work; the command trigger always.
Choice<platform::GlobalShortcut> choose_shortcut(const Findings& found, bool can_work,
                                                 PortalParts& portal) {
  if (can_work && found.offer.shortcuts) {
    auto bound = std::make_unique<portal::PortalGlobalShortcut>(*portal.bus, portal.main,
                                                                portal::SessionLimits{}.request);
    portal.shortcut = bound.get();
    return {{std::move(bound),
             "GlobalShortcuts portal and the command trigger tavro --correct-selection"},
            "portal",
            {}};
  }
  return {{std::make_unique<CommandBoundShortcut>(), "command trigger tavro --correct-selection"},
          "command-only",
          {}};
}

// How the app hears whether the desktop bound the shortcut; nothing to hear without the portal's.
std::function<void(std::function<void(bool)>)> watch_binding(
    portal::PortalGlobalShortcut* shortcut) {
  if (shortcut == nullptr) return nullptr;
  return [shortcut](std::function<void(bool)> told) {
    shortcut->on_binding_ended([told = std::move(told)](portal::ShortcutBinding binding) {
      told(binding == portal::ShortcutBinding::kBound);
    });
  };
}

// Says, in the log, to the command trigger and in the tray, that Tavro cannot work here.
void declare_unusable(linux_backend::DesktopSeams& seams, const std::string& missing,
                      const std::string& desktop) {
  seams.description.push_back("Wayland: missing: " + missing);
  seams.description.push_back(
      "Wayland: Tavro cannot work on this desktop; only an X11 session helps");
  seams.unusable = "Tavro cannot work on this desktop (" + missing + "). Log in to " +
                   (desktop == "gnome" ? "\"GNOME on Xorg\"" : "an X11 session") +
                   " at the login screen.";
  seams.unusable_status = desktop == "gnome" ? "error-desktop-gnome" : "error-desktop";
}

}  // namespace

bool gnome_lacks_clipboard_portal(std::string_view desktop, std::string_view major_version) {
  if (desktop != "gnome" || major_version.empty()) return false;
  int major = 0;
  for (const char digit : major_version) {
    if (digit < '0' || digit > '9') return false;
    major = major * 10 + (digit - '0');
  }
  return major <= 44;
}

tl::expected<linux_backend::DesktopSeams, std::string> open_wayland_desktop(
    const WaylandOptions& options) {
  // The probe connection only proves that a compositor answers; each part opens its own.
  if (auto probe = WaylandConnection::open(); !probe) return tl::unexpected(probe.error());
  auto portal = std::make_shared<PortalParts>();
  Findings found = find_offers(options, *portal);
  if (found.portal_keys || found.portal_clipboard) {
    portal->session = std::make_unique<portal::RemoteDesktopSession>(
        *portal->bus, portal::RestoreTokenStore(options.restore_token), found.portal_clipboard);
  }
  auto keys = choose_keys(found, *portal);
  auto clipboard = choose_clipboard(found, *portal);
  std::string missing = keys.missing;
  if (!clipboard.missing.empty()) missing += (missing.empty() ? "" : "; ") + clipboard.missing;
  auto shortcut = choose_shortcut(found, missing.empty(), *portal);

  platform::DesktopAccessReport report{.session = "wayland",
                                       .desktop = found.identity.desktop,
                                       .desktop_version = found.identity.version,
                                       .shortcut = shortcut.report,
                                       .keys = keys.report,
                                       .clipboard = clipboard.report,
                                       .consent = portal->session ? "needed" : "not-needed"};
  // Plasma 5's portal has no host registry, so Tavro has no app id there, and its backend then
  // grants without asking and puts a "Remote Desktop" item with "End" in the panel.
  if (found.identity.desktop == "kde" && found.identity.version == "5") {
    report.consent_prompt = "panel-item";
  }
  linux_backend::DesktopSeams seams;
  seams.description.push_back("Platform: Wayland (shortcut: " + shortcut.chosen.name + "; keys: " +
                              keys.chosen.name + "; clipboard: " + clipboard.chosen.name + ")");
  if (!missing.empty()) declare_unusable(seams, missing, found.identity.desktop);
  seams.keys = std::move(keys.chosen.seam);
  seams.clipboard = std::move(clipboard.chosen.seam);
  seams.shortcut = std::move(shortcut.chosen.seam);
  seams.access = std::make_unique<WaylandDesktopAccess>(std::move(report), *portal);
  seams.watch_shortcut_binding = watch_binding(portal->shortcut);
  seams.foundation = std::move(portal);
  return seams;
}

}  // namespace tavro::wayland_backend
