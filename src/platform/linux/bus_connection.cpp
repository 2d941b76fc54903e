/*
 * Opens a D-Bus connection to either the shared session bus or a private bus at a given address.
 */
#include "platform/linux/bus_connection.h"

#include <gio/gio.h>

namespace tavro::linux_backend {

GDBusConnection* connect_to_bus(const std::string& bus_address, GError** error) {
  if (bus_address.empty()) return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error);
  // A non-empty address gets a new, unshared connection that authenticates as a client and
  // registers with the bus.
  return g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error);
}

}  // namespace tavro::linux_backend
