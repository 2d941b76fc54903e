#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "core/assets/page_assets.h"
#include "core/ports/tray.h"
#include "platform/linux/status_notifier_properties.h"
#include "platform/linux/tray_icon_folder.h"

namespace tavro::linux_backend {

class IndicatorTray;

// Tray icons through libayatana-appindicator: a StatusNotifierItem where a watcher runs, an
// XEmbed icon otherwise. The menu is a GTK menu that the indicator also exports over D-Bus.
// Where no watcher runs, the XEmbed icon opens the menu on every click; a StatusNotifierItem
// tells its panel whether a left click should (ItemIsMenu).
class IndicatorTrayHost final : public platform::TrayHost {
 public:
  // <artwork> holds the tray images, rendered at 64 px by the build; images of another size
  // than <icon_size> are scaled once, when the first tray is created.
  IndicatorTrayHost(std::span<const assets::EmbeddedAsset> artwork, std::string app_id,
                    int icon_size = 64);
  ~IndicatorTrayHost() override;

  tl::expected<platform::CreatedTray, std::string> create(const platform::TrayLayout& layout,
                                                          platform::MenuHandler handler) override;
  platform::Tray* find_tray(std::string_view id) override;
  void release() override;

  // From now on <told> runs, on GDBus's worker thread, whenever a StatusNotifier panel reports
  // that the user clicked a tray item or opened or used its menu; nullptr stops it. Once this
  // returns, the function set before no longer runs.
  void on_item_used(std::function<void()> told);

  // The folder that holds the prepared icons, or an empty path before the first tray exists.
  std::filesystem::path icon_folder() const;

 private:
  std::span<const assets::EmbeddedAsset> artwork_;
  std::string app_id_;
  int icon_size_;
  std::unique_ptr<TrayIconFolder> folder_;
  std::map<std::string, std::unique_ptr<IndicatorTray>, std::less<>> trays_;
  std::shared_ptr<ItemUseListener> item_use_ = std::make_shared<ItemUseListener>();
};

}  // namespace tavro::linux_backend
