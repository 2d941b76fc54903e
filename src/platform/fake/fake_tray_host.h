/*
 * Stands in for the system tray. create() records the layout and menu handler, builds one FakeTray
 * and a FakeMenuItem for each menu entry that has an id, and returns those items so the code under
 * test can change them later. Tests read back the recorded text, enabled state, icons and tooltip,
 * call the stored handler, or set an error field to make the matching call fail.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/tray.h"

namespace tavro::fake {

class FakeMenuItem final : public platform::MenuItem {
 public:
  FakeMenuItem(std::string text, bool enabled) : text(std::move(text)), enabled(enabled) {}
  platform::TrayResult set_text(std::string_view value) override {
    // Checked before the change, so a rigged failure leaves the previous text in place.
    if (text_error) return tl::unexpected(*text_error);
    text = value;
    return {};
  }
  platform::TrayResult set_enabled(bool value) override {
    if (enabled_error) return tl::unexpected(*enabled_error);
    enabled = value;
    return {};
  }
  std::string text;
  bool enabled;
  std::optional<std::string> text_error, enabled_error;
};

class FakeTray final : public platform::Tray {
 public:
  platform::TrayResult set_icon(platform::TrayImage image) override {
    if (icon_error) return tl::unexpected(*icon_error);
    icon = image;
    // icons_shown keeps every successful change in order while icon holds only the latest; a
    // failed call adds to neither.
    icons_shown.push_back(image);
    return {};
  }
  platform::TrayResult set_tooltip(std::string_view text) override {
    if (tooltip_error) return tl::unexpected(*tooltip_error);
    tooltip = text;
    return {};
  }
  platform::TrayImage icon = platform::TrayImage::kReady;
  std::vector<platform::TrayImage> icons_shown;
  std::string tooltip;
  std::optional<std::string> icon_error, tooltip_error;
};

// A tray host with at most one tray; <removed> hides it from find_tray.
class FakeTrayHost final : public platform::TrayHost {
 public:
  tl::expected<platform::CreatedTray, std::string> create(const platform::TrayLayout& layout,
                                                          platform::MenuHandler handler) override {
    if (create_error) return tl::unexpected(*create_error);
    this->layout = layout;
    this->handler = std::move(handler);
    // emplace replaces any earlier tray, so a second create starts with a fresh icon history and
    // tooltip.
    tray.emplace();
    tray->icon = layout.icon;
    platform::CreatedTray created;
    for (const auto& item : layout.menu) {
      // Entries without an id get no item: a menu of three entries whose middle one has an empty
      // id yields two items, in menu order.
      if (item.id.empty()) continue;
      // Shared between items and the returned result, so the test sees the changes the caller
      // makes through its copies.
      auto fake = std::make_shared<FakeMenuItem>(item.text, item.enabled);
      items.push_back(fake);
      created.items.push_back(fake);
    }
    return created;
  }
  platform::Tray* find_tray(std::string_view id) override {
    // Found only under the id of the last layout created, and not while removed is set.
    return (tray && !removed && id == layout.id) ? &*tray : nullptr;
  }
  // Only records the release; find_tray still finds the tray afterwards.
  void release() override { released = true; }

  platform::TrayLayout layout;
  platform::MenuHandler handler;
  std::optional<FakeTray> tray;
  std::vector<std::shared_ptr<FakeMenuItem>> items;
  bool removed = false;
  bool released = false;
  std::optional<std::string> create_error;
};

}  // namespace tavro::fake
