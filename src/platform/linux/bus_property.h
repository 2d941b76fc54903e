#pragma once

#include <string>

#include <glib.h>

namespace tavro::linux_backend {

// The property <property> of <interface> at <path> of the service <name>, read from the bus at
// <bus_address> (the session bus when empty) without starting the service; nullptr when nobody
// answers within a second. The caller unrefs the value.
GVariant* read_bus_property(const std::string& bus_address, const char* name, const char* path,
                            const char* interface, const char* property);

}  // namespace tavro::linux_backend
