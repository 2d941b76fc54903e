#include "platform/linux/tray_indicator.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

// The indicator library's own XEmbed icon renames its GtkStatusIcon after GTK has shown it, and
// GTK answers a rename by destroying the icon's window and showing a new one. Under an XEmbed
// tray the new window's map then reaches GDK unbalanced ("gdk_window_thaw_toplevel_updates:
// assertion ... failed" at every start). The subclass makes the icon itself, in the one order that
// GTK handles: shown as it is made, its image and title set afterwards, never renamed.
// GtkStatusIcon is GTK 3's only XEmbed tray icon; it was deprecated in GTK 3.14 without a
// successor there, and the library itself uses it.
struct TavroIndicator {
  AppIndicator parent;
};
struct TavroIndicatorClass {
  AppIndicatorClass parent_class;
};
G_DEFINE_TYPE(TavroIndicator, tavro_indicator, APP_INDICATOR_TYPE)

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace tavro::linux_backend {
namespace {

void show_current_image(AppIndicator* indicator, GtkStatusIcon* icon) {
  const std::filesystem::path file =
      std::filesystem::path(app_indicator_get_icon_theme_path(indicator)) /
      (std::string(app_indicator_get_icon(indicator)) + ".png");
  gtk_status_icon_set_from_file(icon, file.c_str());
}

void on_new_icon(AppIndicator* indicator, gpointer icon) {
  show_current_image(indicator, GTK_STATUS_ICON(icon));
}

// A passive indicator is one on its way out: hidden, and never shown again.
void on_new_status(AppIndicator* indicator, const gchar*, gpointer icon) {
  if (app_indicator_get_status(indicator) == APP_INDICATOR_STATUS_PASSIVE) {
    gtk_status_icon_set_visible(GTK_STATUS_ICON(icon), FALSE);
  }
}

// Either click opens the menu, as the library's own XEmbed icon does.
void open_menu(AppIndicator* indicator) {
  GtkMenu* menu = app_indicator_get_menu(indicator);
  if (menu != nullptr) gtk_menu_popup_at_pointer(menu, nullptr);
}

void on_activate(GtkStatusIcon*, gpointer indicator) {
  open_menu(APP_INDICATOR(indicator));
}

void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer indicator) {
  open_menu(APP_INDICATOR(indicator));
}

GtkStatusIcon* make_xembed_icon(AppIndicator* indicator) {
  GtkStatusIcon* icon = gtk_status_icon_new();
  show_current_image(indicator, icon);
  if (const gchar* title = app_indicator_get_title(indicator)) {
    gtk_status_icon_set_title(icon, title);
    gtk_status_icon_set_tooltip_text(icon, title);
  }
  g_signal_connect(indicator, "new-icon", G_CALLBACK(on_new_icon), icon);
  g_signal_connect(indicator, "new-status", G_CALLBACK(on_new_status), icon);
  g_signal_connect(icon, "activate", G_CALLBACK(on_activate), indicator);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(on_popup_menu), indicator);
  return icon;
}

void drop_xembed_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
  g_signal_handlers_disconnect_by_data(indicator, icon);
  g_signal_handlers_disconnect_by_data(icon, indicator);
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

}  // namespace

AppIndicator* new_tray_indicator(const std::string& id, const std::string& icon_name,
                                 const std::filesystem::path& icon_folder) {
  // The properties that app_indicator_new_with_path sets; Debian 13's library deprecates that
  // function and names no successor, while both releases have these properties.
  return APP_INDICATOR(g_object_new(tavro_indicator_get_type(), "id", id.c_str(), "category",
                                    "ApplicationStatus", "icon-name", icon_name.c_str(),
                                    "icon-theme-path", icon_folder.c_str(), nullptr));
}

}  // namespace tavro::linux_backend

G_GNUC_END_IGNORE_DEPRECATIONS

static void tavro_indicator_class_init(TavroIndicatorClass* klass) {
  auto* indicator_class = APP_INDICATOR_CLASS(klass);
  indicator_class->fallback = tavro::linux_backend::make_xembed_icon;
  indicator_class->unfallback = tavro::linux_backend::drop_xembed_icon;
}

static void tavro_indicator_init(TavroIndicator*) {}
