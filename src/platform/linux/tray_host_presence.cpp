#include "platform/linux/tray_host_presence.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/linux/bus_property.h"

namespace tavro::linux_backend {
namespace {

// The XEmbed tray owns the selection _NET_SYSTEM_TRAY_S<screen> while it runs.
bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
  const Atom atom = XInternAtom(xdisplay, selection.c_str(), False);
  return XGetSelectionOwner(xdisplay, atom) != None;
}

}  // namespace

bool status_notifier_host_registered(const std::string& bus_address) {
  GVariant* value =
      read_bus_property(bus_address, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                        "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered");
  if (value == nullptr) return false;
  const bool registered =
      g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value) != FALSE;
  g_variant_unref(value);
  return registered;
}

bool tray_host_present() {
  return status_notifier_host_registered() || xembed_tray_present();
}

}  // namespace tavro::linux_backend
