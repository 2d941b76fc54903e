/*
 * Checks check_permission against the app config's table of service and operation pairs the page
 * may call, together with the fixed identity, window and updater values in app_config. Names are
 * matched exactly, including case, and a refusal names the pair it refused.
 */
#include <gtest/gtest.h>

#include "core/config/app_config.h"
#include "tavro/build_settings.h"

namespace tavro::config {
namespace {

TEST(Permissions, TheTableGrantsOnlyWhatThePageMayCall) {
  const auto& config = app_config();
  struct Case {
    const char* service;
    const char* operation;
    bool granted;
  };
  // Granted and refused operations of the same service sit side by side; for example, clipboard
  // read_text is allowed while read_image and clear are not. A capitalised service name and an
  // empty pair are both refused.
  const Case cases[] = {
      {"clipboard", "read_text", true},
      {"clipboard", "write_text", true},
      {"clipboard", "read_image", false},
      {"clipboard", "write_html", false},
      {"clipboard", "clear", false},
      {"global_shortcut", "register", true},
      {"global_shortcut", "unregister_all", true},
      {"global_shortcut", "unregister", false},
      {"global_shortcut", "is_registered", false},
      {"updater", "check", true},
      {"updater", "download_and_install", true},
      {"updater", "take_installed_version", true},
      {"updater", "install_package", false},
      {"process", "restart", true},
      {"app", "version", true},
      {"autostart", "enable", true},
      {"event", "listen", true},
      {"window", "is_visible", true},
      {"window", "set_size", false},
      {"window", "close", false},
      {"shell", "execute", false},
      {"Clipboard", "read_text", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    const auto result = check_permission(config, c.service, c.operation);
    EXPECT_EQ(result.has_value(), c.granted) << c.service << "." << c.operation;
    if (!result) {
      // The refusal text holds "service.operation", for example "clipboard.clear"; for the empty
      // pair that is just ".".
      EXPECT_NE(result.error().find(std::string(c.service) + "." + c.operation), std::string::npos);
    }
  }
}

TEST(AppConfig, HoldsTheProductIdentityAndTheResizableWindowOfTheDesignsSize) {
  const auto& config = app_config();
  EXPECT_EQ(config.identity.product_name, "Tavro");
  EXPECT_EQ(config.identity.version, build::kVersion);
  EXPECT_EQ(config.main_window.label, "main");
  EXPECT_EQ(config.main_window.title, "Tavro");
  // The main window opens at 660 by 900, is resizable and framed, and may shrink to 420 by 480.
  EXPECT_EQ(config.main_window.width, 660);
  EXPECT_EQ(config.main_window.height, 900);
  // Small enough for a 1280x800 screen with large text, where the page scrolls.
  EXPECT_EQ(config.main_window.min_width, 420);
  EXPECT_EQ(config.main_window.min_height, 480);
  EXPECT_TRUE(config.main_window.resizable);
  EXPECT_TRUE(config.main_window.decorated);
  // Only the path ending of the endpoint is checked, and a public key must be present.
  EXPECT_TRUE(config.updater.endpoint.ends_with("/updates/latest.json"));
  EXPECT_FALSE(config.updater.public_key.empty());
}

}  // namespace
}  // namespace tavro::config
