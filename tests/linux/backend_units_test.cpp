#include <gtest/gtest.h>

#include <gio/gio.h>

#include <atomic>
#include <thread>

#include "platform/linux/desktop_identity.h"
#include "platform/linux/tray_host_presence.h"
#include "platform/linux/xdg_autostart.h"

namespace tavro::linux_backend {
namespace {

TEST(DesktopIdentityTest, NamesTheDesktopFromTheSessionsList) {
  const std::pair<const char*, const char*> cases[] = {
      {"ubuntu:GNOME", "gnome"}, {"GNOME-Classic:GNOME", "gnome"}, {"KDE", "kde"}, {"sway", "sway"},
      {"Hyprland", "hyprland"},  {"X-Cinnamon", "other"},          {"", "other"},
  };
  for (const auto& [current, name] : cases) EXPECT_EQ(desktop_name(current), name) << current;
}

TEST(DesktopIdentityTest, TakesTheMajorVersion) {
  const std::pair<const char*, const char*> cases[] = {
      {"43.9", "43"}, {"48.beta", "48"}, {"46", "46"}, {"", ""}, {"unknown", ""}};
  for (const auto& [version, major] : cases) EXPECT_EQ(major_version(version), major) << version;
}

// A desktop service on a private bus that exports one read-only property, as GNOME Shell does
// its version and the StatusNotifier watcher whether a panel hosts tray icons.
class FakeDesktopService {
 public:
  struct Property {
    const char* name;  // bus name, also the interface's name
    const char* path;
    const char* property;
    const char* type;  // "s" or "b"
  };

  FakeDesktopService(const std::string& address, Property property, GVariant* value)
      : property_(property), value_(g_variant_ref_sink(value)) {
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    const std::string xml = std::string("<node><interface name='") + property.name +
                            "'><property name='" + property.property + "' type='" + property.type +
                            "' access='read'/></interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    static const GDBusInterfaceVTable vtable{
        nullptr,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
           gpointer data) -> GVariant* {
          return g_variant_ref(static_cast<FakeDesktopService*>(data)->value_);
        },
        nullptr,
        {}};
    registration_ = g_dbus_connection_register_object(
        connection_, property.path, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", property.name, 4U), nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  ~FakeDesktopService() {
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_variant_unref(value_);
  }
  FakeDesktopService(const FakeDesktopService&) = delete;
  FakeDesktopService& operator=(const FakeDesktopService&) = delete;

  // Answers <ask> while serving the property on this thread, as a separate process would.
  template <class Ask>
  auto served_while(Ask ask) {
    GMainContext* context = g_main_context_get_thread_default();
    decltype(ask()) answer{};
    std::atomic<bool> done{false};
    std::thread asker([&] {
      answer = ask();
      done = true;
      g_main_context_wakeup(context);
    });
    while (!done) g_main_context_iteration(context, TRUE);
    asker.join();
    return answer;
  }

 private:
  Property property_;
  GVariant* value_;
  GDBusConnection* connection_ = nullptr;
  unsigned registration_ = 0;
};

class DesktopServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  GMainContext* context_ = nullptr;
  GTestDBus* bus_ = nullptr;
  std::string address_;
};

constexpr FakeDesktopService::Property kShellVersion{"org.gnome.Shell", "/org/gnome/Shell",
                                                     "ShellVersion", "s"};
constexpr FakeDesktopService::Property kHostRegistered{"org.kde.StatusNotifierWatcher",
                                                       "/StatusNotifierWatcher",
                                                       "IsStatusNotifierHostRegistered", "b"};

// GNOME 43 has no gnome-version.xml: the version comes from the running shell, and a bus
// without a shell gives none.
TEST_F(DesktopServiceTest, AsksTheRunningGnomeShellForItsVersion) {
  EXPECT_EQ(running_gnome_shell_major(address_), "");
  FakeDesktopService shell(address_, kShellVersion, g_variant_new_string("43.9"));
  EXPECT_EQ(shell.served_while([&] { return running_gnome_shell_major(address_); }), "43");
}

// Stock GNOME runs no watcher; a watcher without a host (no panel) shows no icon either.
TEST_F(DesktopServiceTest, AStatusNotifierHostCountsOnlyWhenTheWatcherHasOne) {
  EXPECT_FALSE(status_notifier_host_registered(address_));
  for (const bool host : {false, true}) {
    FakeDesktopService watcher(address_, kHostRegistered, g_variant_new_boolean(host));
    EXPECT_EQ(watcher.served_while([&] { return status_notifier_host_registered(address_); }),
              host);
  }
}

TEST(DesktopExecTest, QuotesAndEscapesThePath) {
  struct Case {
    const char* program;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/bin/tavro", "/usr/bin/tavro --autostart"},
      {"/opt/My Apps/tavro", "\"/opt/My Apps/tavro\" --autostart"},
      {"/opt/a\"b/tavro", "\"/opt/a\\\\\"b/tavro\" --autostart"},
      {"/opt/$x/tavro", "\"/opt/\\\\$x/tavro\" --autostart"},
      {"/opt/100%/tavro", "/opt/100%%/tavro --autostart"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const auto exec = desktop_exec_line(c.program, "--autostart");
    ASSERT_TRUE(exec) << exec.error();
    EXPECT_EQ(*exec, c.exec);
  }
  EXPECT_FALSE(desktop_exec_line("", "--autostart"));
  EXPECT_FALSE(desktop_exec_line("relative/tavro", "--autostart"));
  EXPECT_FALSE(desktop_exec_line("/opt/line\nbreak", "--autostart"));
}

}  // namespace
}  // namespace tavro::linux_backend
