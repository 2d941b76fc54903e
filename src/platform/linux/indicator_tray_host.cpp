#include "platform/linux/indicator_tray_host.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "platform/linux/status_notifier_properties.h"
#include "platform/linux/tray_indicator.h"

namespace tavro::linux_backend {

class IndicatorTray final : public platform::Tray {
 public:
  IndicatorTray(AppIndicator* indicator, const platform::TrayLayout& layout,
                std::shared_ptr<ItemUseListener> used)
      : indicator_(indicator),
        description_(layout.tooltip),
        properties_(layout.id, layout.tooltip, layout.menu_on_left_click, std::move(used)) {}
  ~IndicatorTray() override {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
  IndicatorTray(const IndicatorTray&) = delete;
  IndicatorTray& operator=(const IndicatorTray&) = delete;

  platform::TrayResult set_icon(platform::TrayImage image) override {
    const std::string name = TrayIconFolder::icon_name(image);
    app_indicator_set_icon_full(indicator_, name.c_str(), description_.c_str());
    return {};
  }

  // Panels show the text under the tooltip's title, the product's name.
  platform::TrayResult set_tooltip(std::string_view text) override {
    properties_.set_tooltip_text(std::string(text));
    return {};
  }

 private:
  AppIndicator* indicator_;
  std::string description_;
  StatusNotifierProperties properties_;
};

namespace {

// GTK sizes and places a menu's window as it opens the menu, and keeps that size while the menu
// is shown: a text that grows meanwhile (the status line at the end of a correction that the user
// watches in the menu) would be cut off at the menu's edge. The window takes the size that the
// texts now ask for, and the menu is placed again by it, so that it stays on the screen.
void fit_open_menu_to_its_texts(GtkWidget* item) {
  GtkWidget* menu = gtk_widget_get_parent(item);
  if (!GTK_IS_MENU(menu)) return;
  GtkWidget* window = gtk_widget_get_toplevel(menu);
  if (!gtk_widget_get_mapped(window)) return;  // a closed menu is measured as it opens
  GtkRequisition size;
  gtk_widget_get_preferred_size(window, nullptr, &size);
  gdk_window_resize(gtk_widget_get_window(window), size.width, size.height);
  gtk_menu_reposition(GTK_MENU(menu));
}

// A text item of the GTK menu; the indicator mirrors its label and sensitivity to D-Bus.
class GtkMenuItemHandle final : public platform::MenuItem {
 public:
  explicit GtkMenuItemHandle(GtkWidget* item) : item_(GTK_WIDGET(g_object_ref(item))) {}
  ~GtkMenuItemHandle() override { g_object_unref(item_); }
  GtkMenuItemHandle(const GtkMenuItemHandle&) = delete;
  GtkMenuItemHandle& operator=(const GtkMenuItemHandle&) = delete;

  platform::TrayResult set_text(std::string_view text) override {
    gtk_menu_item_set_label(GTK_MENU_ITEM(item_), std::string(text).c_str());
    fit_open_menu_to_its_texts(item_);
    return {};
  }
  platform::TrayResult set_enabled(bool enabled) override {
    gtk_widget_set_sensitive(item_, enabled);
    return {};
  }

 private:
  GtkWidget* item_;
};

struct Activation {
  std::shared_ptr<platform::MenuHandler> handler;
  std::string item_id;
};

void on_activate(GtkMenuItem*, gpointer data) {
  const auto* activation = static_cast<Activation*>(data);
  (*activation->handler)(activation->item_id);
}

void free_activation(gpointer data, GClosure*) {
  delete static_cast<Activation*>(data);
}

GtkWidget* build_menu(const platform::TrayLayout& layout, platform::MenuHandler handler,
                      platform::CreatedTray& created) {
  auto shared_handler = std::make_shared<platform::MenuHandler>(std::move(handler));
  GtkWidget* menu = gtk_menu_new();
  for (const auto& entry : layout.menu) {
    if (entry.id.empty()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    gtk_widget_set_sensitive(item, entry.enabled);
    g_signal_connect_data(item, "activate", G_CALLBACK(on_activate),
                          new Activation{shared_handler, entry.id}, free_activation,
                          GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    created.items.push_back(std::make_shared<GtkMenuItemHandle>(item));
  }
  gtk_widget_show_all(menu);
  return menu;
}

}  // namespace

IndicatorTrayHost::IndicatorTrayHost(std::span<const assets::EmbeddedAsset> artwork,
                                     std::string app_id, int icon_size)
    : artwork_(artwork), app_id_(std::move(app_id)), icon_size_(icon_size) {}

IndicatorTrayHost::~IndicatorTrayHost() {
  release();
}

tl::expected<platform::CreatedTray, std::string> IndicatorTrayHost::create(
    const platform::TrayLayout& layout, platform::MenuHandler handler) {
  if (trays_.contains(layout.id)) {
    return tl::unexpected("Tray-ikonet " + layout.id + " findes allerede");
  }
  if (!folder_) {
    auto folder = TrayIconFolder::create(artwork_, app_id_, icon_size_);
    if (!folder) return tl::unexpected(folder.error());
    folder_ = std::move(*folder);
  }
  const std::string icon = TrayIconFolder::icon_name(layout.icon);
  AppIndicator* indicator = new_tray_indicator(layout.id, icon, folder_->path());
  if (!indicator) return tl::unexpected("Kunne ikke oprette tray-ikonet " + layout.id);
  // Hosts show the title or the tooltip; the indicator exports only the title itself.
  app_indicator_set_title(indicator, layout.tooltip.c_str());
  platform::CreatedTray created;
  GtkWidget* menu = build_menu(layout, std::move(handler), created);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  trays_.emplace(layout.id, std::make_unique<IndicatorTray>(indicator, layout, item_use_));
  return created;
}

platform::Tray* IndicatorTrayHost::find_tray(std::string_view id) {
  auto found = trays_.find(id);
  return found == trays_.end() ? nullptr : found->second.get();
}

void IndicatorTrayHost::release() {
  trays_.clear();
  if (folder_) folder_->remove();
}

void IndicatorTrayHost::on_item_used(std::function<void()> told) {
  item_use_->set(std::move(told));
}

std::filesystem::path IndicatorTrayHost::icon_folder() const {
  return folder_ ? folder_->path() : std::filesystem::path();
}

}  // namespace tavro::linux_backend
