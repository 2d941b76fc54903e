#include <gtest/gtest.h>

#include <gio/gio.h>

#include <atomic>
#include <thread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/linux/desktop_identity.h"
#include "platform/linux/x11_global_shortcut.h"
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

// A GNOME Shell on a private bus, exporting only its version as the real one does.
class FakeGnomeShell {
 public:
  FakeGnomeShell(const std::string& address, const char* version) : version_(version) {
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.gnome.Shell'>"
        "<property name='ShellVersion' type='s' access='read'/></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{
        nullptr,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
           gpointer data) -> GVariant* {
          return g_variant_new_string(static_cast<FakeGnomeShell*>(data)->version_);
        },
        nullptr,
        {}};
    registration_ = g_dbus_connection_register_object(
        connection_, "/org/gnome/Shell", node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner_ =
        g_bus_own_name_on_connection(connection_, "org.gnome.Shell", G_BUS_NAME_OWNER_FLAGS_NONE,
                                     nullptr, nullptr, nullptr, nullptr);
  }
  ~FakeGnomeShell() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  FakeGnomeShell(const FakeGnomeShell&) = delete;
  FakeGnomeShell& operator=(const FakeGnomeShell&) = delete;

  // Serves the bus until the name is ours.
  void serve(GMainContext* context) {
    for (int i = 0; i < 500 && !owned(); ++i) g_main_context_iteration(context, TRUE);
  }

 private:
  bool owned() const {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.gnome.Shell"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean has = FALSE;
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &has);
      g_variant_unref(reply);
    }
    return has != FALSE;
  }

  const char* version_;
  GDBusConnection* connection_ = nullptr;
  unsigned registration_ = 0;
  unsigned owner_ = 0;
};

// GNOME 43 has no gnome-version.xml: the version comes from the running shell, and a bus
// without a shell gives none.
TEST(DesktopIdentityTest, AsksTheRunningGnomeShellForItsVersion) {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  const std::string address = g_test_dbus_get_bus_address(bus);
  EXPECT_EQ(running_gnome_shell_major(address), "");
  {
    // The shell answers from a thread of its own, as a separate process would.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    FakeGnomeShell shell(address, "43.9");
    shell.serve(context);
    std::string major;
    std::atomic<bool> done{false};
    std::thread asker([&] {
      major = running_gnome_shell_major(address);
      done = true;
      g_main_context_wakeup(context);
    });
    while (!done) g_main_context_iteration(context, TRUE);
    asker.join();
    EXPECT_EQ(major, "43");
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
  g_test_dbus_down(bus);
  g_object_unref(bus);
}

TEST(AcceleratorTest, ParsesModifiersAndTheKey) {
  struct Case {
    const char* accelerator;
    unsigned long keysym;
    unsigned modifiers;
  };
  const Case cases[] = {
      {"CommandOrControl+Shift+R", XK_r, ControlMask | ShiftMask},
      {"ctrl+shift+r", XK_r, ControlMask | ShiftMask},
      {"Alt+F4", XK_F4, Mod1Mask},
      {"Super+Space", XK_space, Mod4Mask},
      {"Control++", XK_plus, ControlMask},
      {"7", XK_7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accelerator);
    const auto combo = parse_accelerator(c.accelerator);
    ASSERT_TRUE(combo) << combo.error();
    EXPECT_EQ(combo->keysym, c.keysym);
    EXPECT_EQ(combo->modifiers, c.modifiers);
  }
}

TEST(AcceleratorTest, RefusesWhatItCannotGrab) {
  for (const char* accelerator : {"", "Shift", "Ctrl+R+T", "Ctrl+NoSuchKey", "R+Ctrl"}) {
    SCOPED_TRACE(accelerator);
    EXPECT_FALSE(parse_accelerator(accelerator));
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
