#pragma once
// A tray that exists only in memory, for the shell's test probe and benchmark: the start-up
// routine can register TrayStatus, and nothing appears in the notification area.

#include <memory>
#include <string>

#include "core/ports/tray.h"

namespace tavro::app {

class InMemoryTrayHost final : public platform::TrayHost {
 public:
  tl::expected<platform::CreatedTray, std::string> create(const platform::TrayLayout& layout,
                                                          platform::MenuHandler) override {
    id_ = layout.id;
    platform::CreatedTray created;
    for (const auto& item : layout.menu) {
      if (!item.id.empty()) created.items.push_back(std::make_shared<Item>());
    }
    return created;
  }
  platform::Tray* find_tray(std::string_view id) override { return id == id_ ? &tray_ : nullptr; }
  void release() override {}

 private:
  struct Item final : platform::MenuItem {
    platform::TrayResult set_text(std::string_view) override { return {}; }
    platform::TrayResult set_enabled(bool) override { return {}; }
  };
  struct Icon final : platform::Tray {
    platform::TrayResult set_icon(platform::TrayImage) override { return {}; }
    platform::TrayResult set_tooltip(std::string_view) override { return {}; }
  };
  std::string id_;
  Icon tray_;
};

}  // namespace tavro::app
