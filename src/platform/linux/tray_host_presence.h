#pragma once

#include <string>

namespace tavro::linux_backend {

// Whether a panel shows tray icons in this session: a StatusNotifier host registered with the
// watcher on the session bus, or an XEmbed system tray on the X display GDK uses. Stock GNOME has
// neither, on Wayland and on Xorg. Main thread, after GTK is up.
bool tray_host_present();

// Whether a StatusNotifier host is registered with the watcher on the bus at <bus_address> (the
// session bus when empty); false when no watcher answers within a second.
bool status_notifier_host_registered(const std::string& bus_address = {});

}  // namespace tavro::linux_backend
