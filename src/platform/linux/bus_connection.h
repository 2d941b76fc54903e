#pragma once

#include <string>

#include <glib.h>

typedef struct _GDBusConnection GDBusConnection;  // NOLINT(bugprone-reserved-identifier)

namespace tavro::linux_backend {

// A connection to the message bus at <bus_address> (the shared session bus when empty), which
// the caller unrefs; nullptr with <error> set when the bus cannot be reached.
GDBusConnection* connect_to_bus(const std::string& bus_address, GError** error);

}  // namespace tavro::linux_backend
