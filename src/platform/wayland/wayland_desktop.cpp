#include "platform/wayland/wayland_desktop.h"

#include <glib.h>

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

// Stands in for key injection that this desktop does not offer: nothing is typed, so the
// keystroke command reports "Wayland sendte kun 0 af 4 tastetryk".
class NoKeyInjector final : public platform::KeyInjector {
 public:
  unsigned submit(std::span<const platform::KeyRecord>) override { return 0; }
  const char* platform_name() const override { return "Wayland"; }
  platform::InputTarget current_target() override { return {}; }
};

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

// What the Wayland desktop offers, and the consent of the portal session where one is used.
class WaylandDesktopAccess final : public platform::DesktopAccess {
 public:
  WaylandDesktopAccess(platform::DesktopAccessReport report, portal::RemoteDesktopSession* session,
                       portal::PortalGlobalShortcut* shortcut)
      : report_(std::move(report)), session_(session), shortcut_(shortcut) {}

  platform::DesktopAccessReport report() override {
    auto report = report_;
    if (session_ != nullptr) report.consent = consent_name(session_->consent());
    // A shortcut that the desktop did not bind leaves the user a binding of their own.
    if (shortcut_ != nullptr && shortcut_->binding() == portal::ShortcutBinding::kUnbound) {
      report.shortcut = "command-only";
    }
    return report;
  }

  tl::expected<std::string, platform::InputAccessFailure> request_input_access() override {
    if (session_ == nullptr) {
      if (report_.keys == "none") return tl::unexpected(platform::InputAccessFailure::kUnavailable);
      return std::string("not-needed");
    }
    if (auto started = session_->start(); !started) {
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
  portal::RemoteDesktopSession* session_;
  portal::PortalGlobalShortcut* shortcut_;
};

// Runs <work> on the GTK main loop.
void post_to_main(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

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

WaylandDesktop::WaylandDesktop() = default;
WaylandDesktop::WaylandDesktop(WaylandDesktop&&) noexcept = default;
WaylandDesktop::~WaylandDesktop() {
  // The seams go before the portal parts that they use.
  access.reset();
  injector.reset();
  clipboard.reset();
  shortcut.reset();
  portal_session.reset();
  portal_bus.reset();
}

tl::expected<WaylandDesktop, std::string> open_wayland_desktop(const WaylandOptions& options) {
  // The probe connection only proves that a compositor answers; each part opens its own.
  if (auto probe = WaylandConnection::open(); !probe) return tl::unexpected(probe.error());
  const Log& log = options.log;

  WaylandDesktop desktop;
  std::string missing;
  const auto note_missing = [&missing](const std::string& part, const std::string& why) {
    missing += (missing.empty() ? "" : "; ") + part + ": " + why;
  };
  auto keyboard = VirtualKeyboardInjector::open();
  auto data_control = DataControlClipboard::open(log);

  PortalOffer offer;
  if (auto bus = portal::PortalBus::connect("", log)) {
    desktop.portal_bus = std::move(*bus);
    offer = probe_portal(*desktop.portal_bus, options);
  } else {
    log("Portal: none in use (" + bus.error() + ")");
  }
  const bool old_gnome = gnome_lacks_clipboard_portal(options.desktop, options.desktop_version);
  // Keys without the clipboard, or the clipboard without keys, do nothing for the user: no
  // session is opened for them, and no consent asked.
  const bool can_work = !old_gnome && (keyboard || offer.keys) && (data_control || offer.clipboard);
  const bool portal_keys = can_work && !keyboard && offer.keys;
  const bool portal_clipboard = can_work && !data_control && offer.clipboard;
  if (portal_keys || portal_clipboard) {
    desktop.portal_session = std::make_unique<portal::RemoteDesktopSession>(
        *desktop.portal_bus, portal::RestoreTokenStore(options.restore_token), portal_clipboard);
  }

  platform::DesktopAccessReport report;
  report.session = "wayland";
  report.desktop = options.desktop;
  report.desktop_version = options.desktop_version;
  report.consent = "not-needed";
  std::string keys_name;
  if (keyboard) {
    desktop.injector = std::move(*keyboard);
    keys_name = "virtual keyboard (zwp_virtual_keyboard_v1)";
    report.keys = "virtual-keyboard";
  } else if (portal_keys) {
    keys_name = "RemoteDesktop portal (NotifyKeyboardKeysym)";
    report.keys = "portal";
  } else {
    desktop.injector = std::make_unique<NoKeyInjector>();
    keys_name = "none";
    report.keys = offer.keys ? "portal" : "none";
    if (!offer.keys) {
      note_missing("Tavro cannot press Ctrl+C and Ctrl+V here",
                   keyboard.error() + ", and no RemoteDesktop portal offers a keyboard");
    }
  }
  std::string clipboard_name;
  if (data_control) {
    clipboard_name = (*data_control)->protocol_name();
    desktop.clipboard = std::move(*data_control);
    report.clipboard = "data-control";
  } else if (portal_clipboard) {
    desktop.clipboard =
        std::make_unique<portal::PortalClipboard>(*desktop.portal_session, &post_to_main);
    clipboard_name = "Clipboard portal in the RemoteDesktop session";
    report.clipboard = "portal";
  } else if (old_gnome) {
    const std::string why = "GNOME " + options.desktop_version +
                            " lets no program read the clipboard without focus (the Clipboard "
                            "portal came with GNOME 45)";
    desktop.clipboard =
        std::make_unique<NoClipboard>("Tavro cannot read the clipboard here: " + why);
    clipboard_name = "none";
    report.clipboard = "none";
    note_missing("Tavro cannot read the clipboard without focus here", why);
  } else {
    const std::string why = data_control.error() + ", and no Clipboard portal";
    desktop.clipboard =
        std::make_unique<NoClipboard>("Tavro cannot read the clipboard without focus here: " + why);
    clipboard_name = "none";
    report.clipboard = "none";
    note_missing("Tavro cannot read the clipboard without focus here", why);
  }
  std::string shortcut_name = "command trigger tavro --correct-selection";
  report.shortcut = "command-only";
  portal::PortalGlobalShortcut* portal_shortcut = nullptr;
  if (missing.empty() && offer.shortcuts) {
    auto bound = std::make_unique<portal::PortalGlobalShortcut>(*desktop.portal_bus, &post_to_main,
                                                                portal::SessionLimits{}.request);
    portal_shortcut = bound.get();
    desktop.portal_shortcut = portal_shortcut;
    desktop.shortcut = std::move(bound);
    shortcut_name = "GlobalShortcuts portal and the command trigger tavro --correct-selection";
    report.shortcut = "portal";
  }
  if (portal_keys) {
    // Ctrl+C waits until the portal reports the shortcut's keys up: GNOME leaks held keys into
    // injected ones.
    desktop.injector =
        std::make_unique<portal::PortalKeyInjector>(*desktop.portal_session, [portal_shortcut] {
          if (portal_shortcut != nullptr) portal_shortcut->await_release(kReleaseLimit);
        });
  }
  if (desktop.portal_session) report.consent = "needed";
  // Plasma 5's portal has no host registry, so Tavro has no app id there, and its backend then
  // grants without asking and puts a "Remote Desktop" item with "End" in the panel.
  if (options.desktop == "kde" && options.desktop_version == "5") {
    report.consent_prompt = "panel-item";
  }

  desktop.description.push_back("Platform: Wayland (shortcut: " + shortcut_name +
                                "; keys: " + keys_name + "; clipboard: " + clipboard_name + ")");
  if (!missing.empty()) {
    desktop.description.push_back("Wayland: missing: " + missing);
    desktop.description.push_back(
        "Wayland: Tavro cannot work on this desktop; only an X11 session helps");
    desktop.unusable = "Tavro cannot work on this desktop (" + missing + "). Log in to " +
                       (options.desktop == "gnome" ? "\"GNOME on Xorg\"" : "an X11 session") +
                       " at the login screen.";
    desktop.unusable_status = options.desktop == "gnome" ? "error-desktop-gnome" : "error-desktop";
  }
  if (!desktop.shortcut) desktop.shortcut = std::make_unique<CommandBoundShortcut>();
  desktop.access = std::make_unique<WaylandDesktopAccess>(
      std::move(report), desktop.portal_session.get(), desktop.portal_shortcut);
  return desktop;
}

}  // namespace tavro::wayland_backend
