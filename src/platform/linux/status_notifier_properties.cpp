#include "platform/linux/status_notifier_properties.h"

#include <gio/gio.h>

#include <cctype>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/linux/glib_support.h"

namespace tavro::linux_backend {
namespace {

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";

// The tray standard's tooltip: icon name, icon pixmaps, title and description text.
GVariant* tooltip_value(const std::string& title, const std::string& text) {
  return g_variant_new("(s@a(iiay)ss)", "",
                       g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), title.c_str(),
                       text.c_str());
}

bool asks_for_item(GDBusMessage* message, const std::string& path, const char* member) {
  if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
  if (g_strcmp0(g_dbus_message_get_path(message), path.c_str()) != 0 ||
      g_strcmp0(g_dbus_message_get_interface(message), kPropertiesInterface) != 0 ||
      g_strcmp0(g_dbus_message_get_member(message), member) != 0)
    return false;
  GVariant* body = g_dbus_message_get_body(message);
  if (body == nullptr || g_variant_n_children(body) == 0) return false;
  GVariant* interface = g_variant_get_child_value(body, 0);
  const bool item = g_variant_is_of_type(interface, G_VARIANT_TYPE_STRING) &&
                    g_strcmp0(g_variant_get_string(interface, nullptr), kItemInterface) == 0;
  g_variant_unref(interface);
  return item;
}

bool names_property(GDBusMessage* message, const char* property) {
  GVariant* body = g_dbus_message_get_body(message);
  if (!g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))) return false;
  const gchar* name = nullptr;
  g_variant_get_child(body, 1, "&s", &name);
  return g_strcmp0(name, property) == 0;
}

bool is_one_of(const gchar* name, std::initializer_list<const char*> names) {
  for (const char* each : names) {
    if (g_strcmp0(name, each) == 0) return true;
  }
  return false;
}

// A menu event of the user's: the menu opened, or an entry in it clicked. Hovering and closing
// come with the pointer's or the keyboard's moves, which are not clicks.
bool is_user_menu_event(GVariant* event) {
  const gchar* kind = nullptr;
  g_variant_get_child(event, 1, "&s", &kind);
  return is_one_of(kind, {"opened", "clicked"});
}

// Whether <message> is a call that a panel makes only when the user clicks the item at <path>
// (activation, the context menu) or opens or uses its menu at <path>/Menu. Panels read the
// layout and the properties at other times as well, so those do not count.
bool reports_user_at_item(GDBusMessage* message, const std::string& path,
                          const std::string& menu_path) {
  if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
  const gchar* target = g_dbus_message_get_path(message);
  const gchar* interface = g_dbus_message_get_interface(message);
  const gchar* member = g_dbus_message_get_member(message);
  if (g_strcmp0(target, path.c_str()) == 0 && g_strcmp0(interface, kItemInterface) == 0) {
    return is_one_of(member, {"Activate", "SecondaryActivate", "ContextMenu"});
  }
  if (g_strcmp0(target, menu_path.c_str()) != 0 || g_strcmp0(interface, kMenuInterface) != 0) {
    return false;
  }
  if (is_one_of(member, {"AboutToShow", "AboutToShowGroup"})) return true;
  GVariant* body = g_dbus_message_get_body(message);
  if (g_strcmp0(member, "Event") == 0 && body != nullptr &&
      g_variant_is_of_type(body, G_VARIANT_TYPE("(isvu)"))) {
    return is_user_menu_event(body);
  }
  if (g_strcmp0(member, "EventGroup") == 0 && body != nullptr &&
      g_variant_is_of_type(body, G_VARIANT_TYPE("(a(isvu))"))) {
    const glib::Variant events(g_variant_get_child_value(body, 0));
    for (gsize i = 0; i < g_variant_n_children(events.get()); ++i) {
      const glib::Variant event(g_variant_get_child_value(events.get(), i));
      if (is_user_menu_event(event.get())) return true;
    }
    return false;
  }
  return false;
}

std::string text_or_empty(const gchar* text) {
  return text != nullptr ? text : "";
}

}  // namespace

// Runs on GDBus's worker thread; everything it reads is fixed at construction but the tooltip's
// text and the set of GetAll calls waiting for their answer, which the mutex guards.
struct StatusNotifierProperties::Filter {
  GDBusConnection* connection;  // outlives the filter that it runs
  std::string path;
  std::string menu_path;
  std::string title;
  bool item_is_menu;
  std::mutex mutex{};
  std::set<std::pair<std::string, guint32>> pending_get_all{};  // (caller, serial)
  std::string text{};                                           // the tooltip's text
  std::shared_ptr<ItemUseListener> used;

  GVariant* tooltip() {
    const std::lock_guard lock(mutex);
    return tooltip_value(title, text);
  }

  // The value of a property that this filter serves, or nullptr for the indicator's own.
  GVariant* own_property(GDBusMessage* message) {
    if (names_property(message, "ToolTip")) return tooltip();
    if (names_property(message, "ItemIsMenu")) return g_variant_new_boolean(item_is_menu);
    return nullptr;
  }

  GDBusMessage* incoming(GDBusMessage* message) {
    if (reports_user_at_item(message, path, menu_path)) used->tell();
    GVariant* value = nullptr;
    if (asks_for_item(message, path, "Get") && (value = own_property(message)) != nullptr) {
      GDBusMessage* reply = g_dbus_message_new_method_reply(message);
      g_dbus_message_set_body(reply, g_variant_new("(v)", value));
      g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                     nullptr);
      g_object_unref(reply);
      g_object_unref(message);
      return nullptr;  // answered here; the indicator does not know the property
    }
    if (asks_for_item(message, path, "GetAll")) {
      const std::lock_guard lock(mutex);
      pending_get_all.emplace(text_or_empty(g_dbus_message_get_sender(message)),
                              g_dbus_message_get_serial(message));
    }
    return message;
  }

  GDBusMessage* outgoing(GDBusMessage* message) {
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_RETURN)
      return message;
    {
      const std::lock_guard lock(mutex);
      const auto call =
          pending_get_all.find({text_or_empty(g_dbus_message_get_destination(message)),
                                g_dbus_message_get_reply_serial(message)});
      if (call == pending_get_all.end()) return message;
      pending_get_all.erase(call);
    }
    GVariant* body = g_dbus_message_get_body(message);
    if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(a{sv})"))) return message;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    GVariant* given = g_variant_get_child_value(body, 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, given);
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
      if (g_strcmp0(name, "ItemIsMenu") != 0)
        g_variant_builder_add(&properties, "{sv}", name, value);
      g_variant_unref(value);
    }
    g_variant_unref(given);
    g_variant_builder_add(&properties, "{sv}", "ToolTip", tooltip());
    g_variant_builder_add(&properties, "{sv}", "ItemIsMenu", g_variant_new_boolean(item_is_menu));
    GError* error = nullptr;
    GDBusMessage* amended = g_dbus_message_copy(message, &error);
    if (amended == nullptr) {
      g_error_free(error);
      return message;
    }
    g_dbus_message_set_body(amended, g_variant_new("(a{sv})", &properties));
    g_object_unref(message);
    return amended;
  }
};

namespace {

GDBusMessage* filter_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                             gpointer data) {
  auto* filter = static_cast<StatusNotifierProperties::Filter*>(data);
  return incoming ? filter->incoming(message) : filter->outgoing(message);
}

}  // namespace

void ItemUseListener::set(std::function<void()> told) {
  const std::lock_guard lock(mutex_);
  told_ = std::move(told);
}

void ItemUseListener::tell() {
  // Under the lock, so that a function replaced by set() has ended before set() returns.
  const std::lock_guard lock(mutex_);
  if (told_) told_();
}

std::string StatusNotifierProperties::item_path(const std::string& indicator_id) {
  // The indicator library turns every character that a D-Bus path may not hold into "_".
  std::string path = "/org/ayatana/NotificationItem/";
  for (const char c : indicator_id) {
    path += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  }
  return path;
}

StatusNotifierProperties::StatusNotifierProperties(const std::string& indicator_id,
                                                   std::string title, bool item_is_menu,
                                                   std::shared_ptr<ItemUseListener> used)
    // The same shared connection on which the indicator exports its item.
    : connection_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
  if (connection_ == nullptr) return;
  // The filter may still run on the worker thread after it is removed, so GDBus frees its data.
  path_ = item_path(indicator_id);
  filter_ = new Filter{.connection = connection_,
                       .path = path_,
                       .menu_path = path_ + "/Menu",
                       .title = std::move(title),
                       .item_is_menu = item_is_menu,
                       .used = std::move(used)};
  filter_id_ =
      g_dbus_connection_add_filter(connection_, filter_message, filter_,
                                   [](gpointer data) { delete static_cast<Filter*>(data); });
}

void StatusNotifierProperties::set_tooltip_text(std::string text) {
  if (connection_ == nullptr) return;
  {
    const std::lock_guard lock(filter_->mutex);
    filter_->text = std::move(text);
  }
  g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kItemInterface, "NewToolTip",
                                nullptr, nullptr);
}

StatusNotifierProperties::~StatusNotifierProperties() {
  if (connection_ == nullptr) return;
  g_dbus_connection_remove_filter(connection_, filter_id_);
  g_object_unref(connection_);
}

}  // namespace tavro::linux_backend
