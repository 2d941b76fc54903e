#include "platform/portal/portal_bus.h"

#include <algorithm>

namespace tavro::portal {
namespace {

using glib::Error;

PortalError failure_of(GError* raw, std::string_view what) {
  Error error(raw);
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT)) {
    return {PortalFailure::kNoAnswer, std::string(what) + ": the portal did not answer in time"};
  }
  if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CLOSED)) {
    return {PortalFailure::kGone, std::string(what) + ": the desktop portal is not running"};
  }
  g_dbus_error_strip_remote_error(error.get());
  return {PortalFailure::kCallFailed, std::string(what) + " failed: " + error->message};
}

// The Request object's path that the portal derives from our unique name and the token.
std::string request_path(GDBusConnection* connection, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(connection);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  std::ranges::replace(sender, '.', '_');
  return std::string(PortalBus::kPortalPath) + "/request/" + sender + "/" + token;
}

void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer data) {
  (*static_cast<PortalBus::SignalHandler*>(data))(parameters);
}

}  // namespace

std::string describe_limit(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

tl::expected<std::unique_ptr<PortalBus>, std::string> PortalBus::connect(const std::string& address,
                                                                         Log log) {
  GError* raw = nullptr;
  std::string bus_address = address;
  if (bus_address.empty()) {
    gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    if (session == nullptr) {
      Error error(raw);
      return tl::unexpected("no session bus: " + std::string(error->message));
    }
    bus_address = session;
    g_free(session);
  }
  // A private connection: its signals go to our thread, and nothing else in the process shares it.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw);
  if (connection == nullptr) {
    Error error(raw);
    return tl::unexpected("cannot reach the session bus: " + std::string(error->message));
  }
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return std::unique_ptr<PortalBus>(new PortalBus(connection, std::move(log)));
}

PortalBus::PortalBus(GDBusConnection* connection, Log log)
    : connection_(connection), log_(std::move(log)) {
  run_on_bus_thread([this] {
    name_watch_ = g_bus_watch_name_on_connection(
        connection_, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
          auto* self = static_cast<PortalBus*>(data);
          const std::lock_guard lock(self->mutex_);
          self->present_ = self->seen_ = true;
          self->changed_.notify_all();
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
          static_cast<PortalBus*>(data)->portal_vanished();
        },
        this, nullptr);
  });
}

PortalBus::~PortalBus() {
  run_on_bus_thread([this] { g_bus_unwatch_name(name_watch_); });
  bus_thread_.stop();
  // The connection's pending callbacks and subscriptions hold the context: flush and drop them
  // here; the bus thread's end then dispatches what they left.
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

void PortalBus::portal_vanished() {
  std::vector<std::function<void()>> on_gone;
  {
    const std::lock_guard lock(mutex_);
    const bool was_present = present_;
    present_ = false;
    seen_ = true;
    if (!was_present) return;
    ++departures_;
    on_gone = on_gone_;
  }
  changed_.notify_all();
  log("Portal: the desktop portal (org.freedesktop.portal.Desktop) left the session bus");
  for (const auto& listener : on_gone) listener();
}

void PortalBus::on_portal_gone(std::function<void()> on_gone) {
  const std::lock_guard lock(mutex_);
  on_gone_.push_back(std::move(on_gone));
}

bool PortalBus::portal_present() {
  // Asked of the bus itself, which answers at once even when no portal runs.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean has_owner = FALSE;
  g_variant_get(reply, "(b)", &has_owner);
  g_variant_unref(reply);
  return has_owner != FALSE;
}

Variant PortalBus::property(const char* interface, const char* name) {
  auto reply = call(kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", interface, name), std::chrono::seconds(2));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply->get(), "(v)", &value);
  return Variant(value);
}

std::uint32_t PortalBus::interface_version(const char* interface) {
  const Variant version = property(interface, "version");
  if (!version || !g_variant_is_of_type(version.get(), G_VARIANT_TYPE_UINT32)) return 0;
  return g_variant_get_uint32(version.get());
}

PortalResult<Variant> PortalBus::call(const char* path, const char* interface, const char* method,
                                      GVariant* args, std::chrono::milliseconds limit,
                                      GUnixFDList** fds_out) {
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      connection_, kPortalName, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
      static_cast<int>(limit.count()), nullptr, fds_out, nullptr, &raw);
  if (reply == nullptr) return tl::unexpected(failure_of(raw, std::string(method)));
  return Variant(reply);
}

PortalResult<Variant> PortalBus::request(
    const char* interface, const char* method,
    const std::function<GVariant*(const char* token)>& make_args, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string token;
  std::uint64_t departures_before = 0;
  {
    const std::lock_guard lock(mutex_);
    token = "tavro" + std::to_string(++next_token_);
    departures_before = departures_;
  }
  struct Answer {
    bool done = false;
    std::uint32_t response = 0;
    Variant results;
  };
  auto answer = std::make_shared<Answer>();
  const auto hear = [this, answer](GVariant* parameters) {
    std::uint32_t response = 0;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    {
      const std::lock_guard lock(mutex_);
      if (!answer->done) {
        answer->done = true;
        answer->response = response;
        answer->results.reset(results);
        results = nullptr;
      }
    }
    if (results != nullptr) g_variant_unref(results);
    changed_.notify_all();
  };
  // Subscribed before the call, so that a Response sent at once is not missed.
  const std::string expected = request_path(connection_, token);
  const unsigned subscription =
      subscribe("org.freedesktop.portal.Request", "Response", expected, hear);
  auto handle = call(kPortalPath, interface, method, make_args(token.c_str()), limit);
  if (!handle) {
    unsubscribe(subscription);
    return tl::unexpected(handle.error());
  }
  const gchar* returned = nullptr;
  g_variant_get(handle->get(), "(&o)", &returned);
  const std::string request_object = returned;
  // Portals older than the token scheme name the Request object themselves.
  const unsigned second = request_object == expected ? 0
                                                     : subscribe("org.freedesktop.portal.Request",
                                                                 "Response", request_object, hear);
  bool answered = false;
  bool gone = false;
  {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline,
                        [&] { return answer->done || departures_ != departures_before; });
    answered = answer->done;
    gone = !answered && departures_ != departures_before;
  }
  unsubscribe(subscription);
  if (second != 0) unsubscribe(second);
  const std::string what =
      std::string(interface).substr(std::string(interface).rfind('.') + 1) + "." + method;
  if (gone) return tl::unexpected(PortalError{PortalFailure::kGone, what + ": the portal left"});
  if (!answered) {
    // Closing the Request takes its dialog away; a late answer then has nobody to go to.
    g_dbus_connection_call(connection_, kPortalName, request_object.c_str(),
                           "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    return tl::unexpected(
        PortalError{PortalFailure::kNoAnswer,
                    what + ": no answer from the portal within " + describe_limit(limit)});
  }
  switch (answer->response) {
    case 0:
      return std::move(answer->results);
    case 1:
      return tl::unexpected(PortalError{PortalFailure::kRefused, what + ": the user said no"});
    default:
      return tl::unexpected(
          PortalError{PortalFailure::kEnded, what + ": the desktop ended the request"});
  }
}

unsigned PortalBus::subscribe(const char* interface, const char* signal, const std::string& path,
                              SignalHandler handler) {
  unsigned id = 0;
  run_on_bus_thread([&] {
    id = g_dbus_connection_signal_subscribe(
        connection_, kPortalName, interface, signal, path.empty() ? nullptr : path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &on_signal, new SignalHandler(std::move(handler)),
        [](gpointer data) { delete static_cast<SignalHandler*>(data); });
  });
  return id;
}

void PortalBus::unsubscribe(unsigned id) {
  run_on_bus_thread([&] { g_dbus_connection_signal_unsubscribe(connection_, id); });
}

void PortalBus::run_on_bus_thread(const std::function<void()>& work) {
  bus_thread_.run(work);
}

void PortalBus::post(std::function<void()> work) {
  bus_thread_.post(std::move(work));
}

tl::expected<void, std::string> PortalBus::register_app_id(const std::string& app_id) {
  {
    const std::lock_guard lock(mutex_);
    if (registered_) return {};
  }
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, kPortalName, kPortalPath, "org.freedesktop.host.portal.Registry", "Register",
      g_variant_new("(sa{sv})", app_id.c_str(), nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr, &raw);
  if (reply != nullptr) {
    g_variant_unref(reply);
    log("Portal: registered the app id " + app_id + " with the host registry");
  } else if (g_error_matches(raw, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
             g_error_matches(raw, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
             g_error_matches(raw, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)) {
    g_error_free(raw);
    // Portals before the registry know host programs by their desktop file alone.
    log("Portal: no host registry here; the portal knows Tavro by its desktop file");
  } else {
    auto failed = failure_of(raw, "Register");
    if (failed.failure != PortalFailure::kCallFailed) return tl::unexpected(failed.text);
    // The portal goes on without the id: its dialogs then name no program, and portals from 1.21
    // refuse a shortcut session.
    log("Portal: the host registry refused the app id " + app_id + " (" + failed.text +
        "); going on without it");
  }
  const std::lock_guard lock(mutex_);
  registered_ = true;
  return {};
}

}  // namespace tavro::portal
