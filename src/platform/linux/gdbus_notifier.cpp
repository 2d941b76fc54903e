/*
 * Sends desktop notifications through the freedesktop Notifications service, asynchronously.
 * notify() connects on first use, starts the Notify call and returns at once; on_notified later
 * stores the id the service returned and answers the caller. Each call passes the previous id, so
 * the new notification replaces the old one. A connection failure is answered from the main loop,
 * so callers get their answer later and never within notify().
 */
#include "platform/linux/gdbus_notifier.h"

#include <cstdint>

#include <gio/gio.h>

#include "platform/linux/bus_connection.h"

namespace tavro::linux_backend {

// Shared with every call in flight, so a late reply can still record its id.
struct GdbusNotifier::Shown {
  std::uint32_t last_id = 0;  // the desktop's number for our last notification; 0 for none
};

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// A service started on first use by D-Bus activation may take a while to answer its first call.
constexpr int kCallTimeoutMs = 10000;
// -1 leaves the display time to the server.
constexpr std::int32_t kServerDefaultExpiry = -1;

std::string failure(std::string_view reason) {
  return "Skrivebordsbeskeden kunne ikke vises: " + std::string(reason);
}

// Allocated in notify and freed by on_notified on success, error and cancellation alike.
struct PendingCall {
  std::shared_ptr<GdbusNotifier::Shown> shown;
  platform::NotifyDone done;
};

// Answers <done> from the main loop, as the answer of a call would come.
void answer_later(platform::NotifyDone done, platform::NotifyResult result) {
  if (!done) return;
  struct Answer {
    platform::NotifyDone done;
    platform::NotifyResult result;
  };
  // Runs once on the default main context and frees the heap Answer.
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
        answer->done(std::move(answer->result));
        return G_SOURCE_REMOVE;
      },
      new Answer{std::move(done), std::move(result)});
}

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    // Cancelled only when the notifier went away: nobody is left to answer.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    std::string reason = error->message;
    g_error_free(error);
    if (!cancelled && call->done) call->done(tl::unexpected(failure(reason)));
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  // Passed as replaces_id by the next notify.
  call->shown->last_id = id;
  if (call->done) call->done({});
}

}  // namespace

GdbusNotifier::GdbusNotifier(NotifierSettings settings)
    : settings_(std::move(settings)),
      cancellable_(g_cancellable_new()),
      shown_(std::make_shared<Shown>()) {}

// Cancelling first makes pending calls end as cancelled, so on_notified never calls done once the
// notifier is gone.
GdbusNotifier::~GdbusNotifier() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (connection_ != nullptr) g_object_unref(connection_);
}

// Caches a successful connection until destruction; a failure is not cached, so the next notify
// tries again.
tl::expected<GDBusConnection*, std::string> GdbusNotifier::connection() {
  if (connection_ != nullptr) return connection_;
  GError* error = nullptr;
  connection_ = connect_to_bus(settings_.bus_address, &error);
  if (connection_ == nullptr) {
    std::string reason = error != nullptr ? error->message : "no D-Bus session";
    g_clear_error(&error);
    return tl::unexpected(failure(reason));
  }
  return connection_;
}

void GdbusNotifier::notify(const platform::Notification& notification, platform::NotifyDone done) {
  auto bus = connection();
  if (!bus) {
    answer_later(std::move(done), tl::unexpected(bus.error()));
    return;
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(settings_.desktop_entry.c_str()));
  // nullptr gives the empty action list; the hints builder is consumed here.
  GVariant* parameters = g_variant_new(
      "(susssasa{sv}i)", settings_.app_name.c_str(), shown_->last_id, settings_.icon.c_str(),
      notification.title.c_str(), notification.body.c_str(), nullptr, &hints, kServerDefaultExpiry);
  g_dbus_connection_call(*bus, kService, kPath, kService, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                         cancellable_, on_notified, new PendingCall{shown_, std::move(done)});
}

}  // namespace tavro::linux_backend
