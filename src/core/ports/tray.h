#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace tavro::platform {

using TrayResult = tl::expected<void, std::string>;

// The images that the tray can show; the backend prepares each one once.
enum class TrayImage {
  kReady,
  kError,
  kWorking0,
  kWorking1,
  kWorking2,
  kWorking3,
  kWorking4,
  kWorking5,
  kWorking6,
  kWorking7,
};

// The working frame with this number, 0 to 7.
constexpr TrayImage working_frame(int frame) {
  return static_cast<TrayImage>(static_cast<int>(TrayImage::kWorking0) + frame);
}

// One entry of the tray menu: a text item, or a separator when id is empty.
struct MenuEntry {
  std::string id;
  std::string text;
  bool enabled = true;
};

// A text item of the tray menu; its handle stays valid for the life of the process.
class MenuItem {
 public:
  virtual ~MenuItem() = default;
  // Replaces the item's text.
  virtual TrayResult set_text(std::string_view text) = 0;
  // Enables or greys out the item.
  virtual TrayResult set_enabled(bool enabled) = 0;
};

// A tray icon that exists.
class Tray {
 public:
  virtual ~Tray() = default;
  // Shows one of the prepared images as the icon.
  virtual TrayResult set_icon(TrayImage image) = 0;
  // Shows <text> in the icon's tooltip, under the tooltip's title.
  virtual TrayResult set_tooltip(std::string_view text) = 0;
};

struct TrayLayout {
  std::string id;
  std::string tooltip;
  TrayImage icon = TrayImage::kReady;
  std::vector<MenuEntry> menu;
  // Whether a left click on the icon opens the menu too (panels that call the item's own action
  // on a left click are told that the item is a menu).
  bool menu_on_left_click = true;
};

using MenuHandler = std::function<void(std::string_view item_id)>;

struct CreatedTray {
  std::vector<std::shared_ptr<MenuItem>> items;  // one per text item of the layout, in order
};

// The notification-area service. All calls happen on the main thread.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // Creates the icon with its menu; <handler> receives the id of each chosen item.
  virtual tl::expected<CreatedTray, std::string> create(const TrayLayout& layout,
                                                        MenuHandler handler) = 0;
  // The tray with this id, or nullptr when there is none.
  virtual Tray* find_tray(std::string_view id) = 0;
  // Removes every tray and the files prepared for it; the process is about to end.
  virtual void release() = 0;
};

}  // namespace tavro::platform
