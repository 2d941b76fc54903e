#include "platform/portal/remote_desktop_session.h"

namespace tavro::portal {
namespace {

constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr std::uint32_t kKeyboard = 1;
// The grant lasts until the user takes it back, not just this session.
constexpr std::uint32_t kPersistUntilRevoked = 2;
constexpr std::chrono::seconds kCallLimit{5};

// An options dictionary with the Request's handle token and the entries that <add> puts in.
GVariant* options_with_token(const char* token,
                             const std::function<void(GVariantBuilder*)>& add = nullptr) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "handle_token", g_variant_new_string(token));
  if (add) add(&builder);
  return g_variant_builder_end(&builder);
}

std::string string_in(GVariant* results, const char* key) {
  Variant value(g_variant_lookup_value(results, key, nullptr));
  if (!value || !(g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
                  g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH))) {
    return {};
  }
  return g_variant_get_string(value.get(), nullptr);
}

}  // namespace

RemoteDesktopSession::RemoteDesktopSession(PortalBus& bus, RestoreTokenStore tokens,
                                           bool with_clipboard, SessionLimits limits)
    : bus_(bus), tokens_(std::move(tokens)), with_clipboard_(with_clipboard), limits_(limits) {
  bus_.on_portal_gone([this] { lose_session("the desktop portal left the session bus"); });
}

RemoteDesktopSession::~RemoteDesktopSession() {
  std::string handle;
  {
    const std::lock_guard lock(mutex_);
    handle = handle_;
  }
  if (!handle.empty()) close_session(handle);
}

bool RemoteDesktopSession::running() const {
  const std::lock_guard lock(mutex_);
  return running_;
}

Consent RemoteDesktopSession::consent() const {
  const std::lock_guard lock(mutex_);
  return consent_;
}

bool RemoteDesktopSession::clipboard_enabled() const {
  const std::lock_guard lock(mutex_);
  return running_ && clipboard_enabled_;
}

std::string RemoteDesktopSession::handle() const {
  const std::lock_guard lock(mutex_);
  return running_ ? handle_ : std::string();
}

bool RemoteDesktopSession::owns(std::string_view path) const {
  const std::lock_guard lock(mutex_);
  return !handle_.empty() && handle_ == path;
}

bool RemoteDesktopSession::ensure_running() {
  {
    const std::lock_guard lock(mutex_);
    if (running_) return true;
    if (consent_ == Consent::kRefused) return false;
  }
  return start().has_value();
}

PortalResult<void> RemoteDesktopSession::start() {
  const std::lock_guard one_start(start_mutex_);
  if (running()) return {};
  const auto token = tokens_.load();
  auto started = start_once(token);
  // A portal ignores a token it does not know and shows its dialog; only one it cannot read
  // fails the call itself. The user's No is an answer, never a reason to ask at once again.
  if (!started && token && started.error().failure == PortalFailure::kCallFailed) {
    tokens_.drop();
    bus_.log("Portal: the remembered remote-desktop access was not accepted (" +
             started.error().text + "); asking again");
    started = start_once(std::nullopt);
  }
  if (started) return started;
  const bool refused = started.error().failure == PortalFailure::kRefused ||
                       started.error().failure == PortalFailure::kEnded;
  {
    const std::lock_guard lock(mutex_);
    if (refused) consent_ = Consent::kRefused;
  }
  bus_.log("Portal: no remote-desktop session, so Tavro cannot press Ctrl+C and Ctrl+V" +
           std::string(with_clipboard_ ? " or use the clipboard" : "") + ": " +
           started.error().text);
  return started;
}

PortalResult<void> RemoteDesktopSession::start_once(const std::optional<std::string>& token) {
  auto created = bus_.request(
      kRemoteDesktop, "CreateSession",
      [](const char* handle_token) {
        return g_variant_new("(@a{sv})", options_with_token(handle_token, [&](GVariantBuilder* b) {
                               g_variant_builder_add(b, "{sv}", "session_handle_token",
                                                     g_variant_new_string(handle_token));
                             }));
      },
      limits_.request);
  if (!created) return tl::unexpected(created.error());
  const std::string handle = string_in(created->get(), "session_handle");
  if (handle.empty() || !g_variant_is_object_path(handle.c_str())) {
    return tl::unexpected(
        PortalError{PortalFailure::kCallFailed, "CreateSession: the portal named no session"});
  }
  {
    const std::lock_guard lock(mutex_);
    handle_ = handle;  // the desktop's first reports about the session may come before Start ends
  }
  const auto fail = [&](PortalError error) -> PortalResult<void> {
    close_session(handle);
    {
      const std::lock_guard lock(mutex_);
      handle_.clear();
    }
    return tl::unexpected(std::move(error));
  };

  auto devices = bus_.request(
      kRemoteDesktop, "SelectDevices",
      [&](const char* handle_token) {
        return g_variant_new(
            "(o@a{sv})", handle.c_str(), options_with_token(handle_token, [&](GVariantBuilder* b) {
              g_variant_builder_add(b, "{sv}", "types", g_variant_new_uint32(kKeyboard));
              g_variant_builder_add(b, "{sv}", "persist_mode",
                                    g_variant_new_uint32(kPersistUntilRevoked));
              if (token) {
                g_variant_builder_add(b, "{sv}", "restore_token",
                                      g_variant_new_string(token->c_str()));
              }
            }));
      },
      limits_.request);
  if (!devices) return fail(devices.error());

  // The clipboard must be asked for before Start, or the session never gets it. RemoteDesktop 1
  // refuses the request, and the refusal would fail the keys too.
  const bool ask_clipboard = with_clipboard_ && bus_.interface_version(kRemoteDesktop) >= 2;
  if (with_clipboard_ && !ask_clipboard) {
    bus_.log(
        "Portal: RemoteDesktop before version 2 has no clipboard; starting with the keys only");
  }
  if (ask_clipboard) {
    auto clipboard =
        bus_.call(PortalBus::kPortalPath, "org.freedesktop.portal.Clipboard", "RequestClipboard",
                  g_variant_new("(oa{sv})", handle.c_str(), nullptr), kCallLimit);
    if (!clipboard) return fail(clipboard.error());
  }

  // The desktop ends the session by itself too: when the user stops sharing, or at logout.
  const unsigned closed =
      bus_.subscribe("org.freedesktop.portal.Session", "Closed", handle,
                     [this](GVariant*) { lose_session("the desktop closed the session"); });
  auto started = bus_.request(
      kRemoteDesktop, "Start",
      [&](const char* handle_token) {
        return g_variant_new("(os@a{sv})", handle.c_str(), "", options_with_token(handle_token));
      },
      limits_.consent);
  if (!started) {
    bus_.unsubscribe(closed);
    return fail(started.error());
  }
  std::uint32_t granted = 0;
  g_variant_lookup(started->get(), "devices", "u", &granted);
  gboolean clipboard_enabled = FALSE;
  g_variant_lookup(started->get(), "clipboard_enabled", "b", &clipboard_enabled);
  if ((granted & kKeyboard) == 0) {
    bus_.unsubscribe(closed);
    return fail({PortalFailure::kRefused, "Start: the keyboard was not granted"});
  }
  // Every Start hands out a new single-use token: the old one is spent either way.
  if (const std::string next = string_in(started->get(), "restore_token"); !next.empty()) {
    if (auto saved = tokens_.save(next); !saved) {
      bus_.log("Portal: cannot keep the remote-desktop access for the next start: " +
               saved.error());
    }
  } else {
    tokens_.drop();
  }
  unsigned previous = 0;
  {
    const std::lock_guard lock(mutex_);
    handle_ = handle;
    running_ = true;
    clipboard_enabled_ = clipboard_enabled != FALSE;
    consent_ = Consent::kGranted;
    previous = std::exchange(closed_subscription_, closed);
  }
  if (previous != 0) bus_.unsubscribe(previous);
  bus_.log(std::string("Portal: remote-desktop session started (keyboard: yes; clipboard: ") +
           (clipboard_enabled != FALSE ? "yes" : "no") + ")");
  return {};
}

void RemoteDesktopSession::close_session(const std::string& handle) {
  static_cast<void>(
      bus_.call(handle.c_str(), "org.freedesktop.portal.Session", "Close", nullptr, kCallLimit));
}

void RemoteDesktopSession::lose_session(const char* why) {
  {
    const std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    clipboard_enabled_ = false;
    handle_.clear();
  }
  bus_.log(std::string("Portal: the remote-desktop session ended: ") + why);
}

bool RemoteDesktopSession::notify_keysym(std::uint32_t keysym, bool pressed) {
  const std::string session = handle();
  if (session.empty()) return false;
  return bus_
      .call(PortalBus::kPortalPath, kRemoteDesktop, "NotifyKeyboardKeysym",
            g_variant_new("(oa{sv}iu)", session.c_str(), nullptr, static_cast<gint32>(keysym),
                          pressed ? 1U : 0U),
            kCallLimit)
      .has_value();
}

}  // namespace tavro::portal
