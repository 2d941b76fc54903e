/*
 * Reads one property through the standard Properties.Get call on a connection opened and closed
 * for this read, and unwraps the variant.
 */
#include "platform/linux/bus_property.h"

#include <gio/gio.h>

#include "platform/linux/bus_connection.h"

namespace tavro::linux_backend {

GVariant* read_bus_property(const std::string& bus_address, const char* name, const char* path,
                            const char* interface, const char* property) {
  GDBusConnection* connection = connect_to_bus(bus_address, nullptr);
  if (connection == nullptr) return nullptr;
  // A failed call, a timeout or a reply not of type (v) all give nullptr here.
  GVariant* reply =
      g_dbus_connection_call_sync(connection, name, path, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
  g_object_unref(connection);
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  // g_variant_get hands out an owned reference to the inner value, so unreffing the reply leaves
  // it valid for the caller.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

}  // namespace tavro::linux_backend
