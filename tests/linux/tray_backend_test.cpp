// The real AppIndicator tray, read and clicked through its exported D-Bus menu, as a desktop
// panel would. Runs under scripts/with_x_session.sh (Xvfb and a private session bus).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>

#include "core/tray/tray_status.h"
#include "real_tray_rig.h"

namespace tavro::linux_backend {
namespace {

using ::testing::ElementsAre;

constexpr char kItemPath[] = "/org/ayatana/NotificationItem/tavro_tray";
constexpr char kMenuPath[] = "/org/ayatana/NotificationItem/tavro_tray/Menu";

struct MenuEntry {
  int id;
  std::string type;  // "separator" or empty for a text item
  std::string label;
  bool enabled;
};

// Lets GTK and the menu exporter catch up with the changes made so far.
void pump_for(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(5000);
  }
}

// Everything the tests share: one tray on the real indicator, and a second bus connection that
// plays the panel.
struct Session {
  Session() {
    GDBusConnection* own = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    owner = g_dbus_connection_get_unique_name(own);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    panel = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
  }

  // Calls <method> as the panel, keeping our own loop running so that the tray can answer.
  GVariant* call(const char* path, const char* interface, const char* method, GVariant* args) {
    struct Pending {
      bool done = false;
      GVariant* reply = nullptr;
      std::string error;
    } pending;
    g_dbus_connection_call(
        panel, owner.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          GError* error = nullptr;
          p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (error) {
            p->error = error->message;
            g_error_free(error);
          }
          p->done = true;
        },
        &pending);
    while (!pending.done) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(pending.error, "") << method;
    return pending.reply;
  }

  std::vector<MenuEntry> layout() {
    GVariant* reply = call(kMenuPath, "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    std::vector<MenuEntry> entries;
    if (!reply) return entries;
    guint revision = 0;
    GVariant* root = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      gint32 id = 0;
      GVariant* props = nullptr;
      g_variant_get_child(child, 0, "i", &id);
      g_variant_get_child(child, 1, "@a{sv}", &props);
      MenuEntry entry{id, "", "", true};
      const gchar* text = nullptr;
      gboolean enabled = TRUE;
      if (g_variant_lookup(props, "type", "&s", &text)) entry.type = text;
      if (g_variant_lookup(props, "label", "&s", &text)) entry.label = text;
      if (g_variant_lookup(props, "enabled", "b", &enabled)) entry.enabled = enabled;
      entries.push_back(entry);
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return entries;
  }

  std::string item_property(const char* name) {
    GVariant* reply = call(kItemPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return {};
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
  }

  // The ToolTip's title and text, as a panel reads them.
  std::pair<std::string, std::string> tooltip() {
    GVariant* reply = call(kItemPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"));
    if (!reply) return {};
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const gchar* title = nullptr;
    const gchar* text = nullptr;
    g_variant_get_child(value, 2, "&s", &title);
    g_variant_get_child(value, 3, "&s", &text);
    std::pair<std::string, std::string> tooltip{title, text};
    g_variant_unref(value);
    g_variant_unref(reply);
    return tooltip;
  }

  // Sends <method> as the panel and waits for whatever answer comes: a method that the
  // indicator does not serve is refused, after the tray has seen the call.
  void send(const char* path, const char* interface, const char* method, GVariant* args) {
    bool answered = false;
    g_dbus_connection_call(
        panel, owner.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer done) {
          GVariant* reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (reply != nullptr) g_variant_unref(reply);
          *static_cast<bool*>(done) = true;
        },
        &answered);
    while (!answered) g_main_context_iteration(nullptr, TRUE);
  }

  void click(int id) {
    GVariant* reply =
        call(kMenuPath, "com.canonical.dbusmenu", "Event",
             g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), guint32(0)));
    if (reply) g_variant_unref(reply);
    pump_for(std::chrono::milliseconds(100));
  }

  tray::TrayStatus& status() { return rig.status(); }

  test_support::RealTrayRig rig;
  std::string owner;
  GDBusConnection* panel = nullptr;
};

Session* session;

class TrayBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session->rig.installed.has_value()) << session->rig.installed.error();
    ASSERT_TRUE(session->status().show("ready").has_value());
    pump_for(std::chrono::milliseconds(50));
  }
  std::vector<MenuEntry> layout() { return session->layout(); }
  int id_of(const std::string& label) {
    for (const auto& entry : layout()) {
      if (entry.label == label) return entry.id;
    }
    ADD_FAILURE() << "no menu item " << label;
    return -1;
  }
};

// Labels and enabled states, ids left out.
std::vector<std::tuple<std::string, std::string, bool>> shape(const std::vector<MenuEntry>& menu) {
  std::vector<std::tuple<std::string, std::string, bool>> out;
  for (const auto& e : menu) out.emplace_back(e.type, e.label, e.enabled);
  return out;
}

TEST_F(TrayBackendTest, TheExportedMenuHasItsItemsInOrderWithTheirStartStates) {
  using Item = std::tuple<std::string, std::string, bool>;
  EXPECT_THAT(shape(layout()),
              ElementsAre(Item{"", "✓ Tavro er klar", true}, Item{"", "Stop rettelse", false},
                          Item{"separator", "", true}, Item{"", "Indstillinger", true},
                          Item{"", "Vis velkomst", true}, Item{"", "Om Tavro", true},
                          Item{"separator", "", true}, Item{"", "Afslut Tavro", true}));
  EXPECT_EQ(session->item_property("Title"), "Tavro");
  EXPECT_EQ(session->item_property("IconName"), "tavro-tray-ready");
  EXPECT_EQ(session->item_property("IconThemePath"), session->rig.trays.icon_folder().string());
}

// Panels read the tooltip (some only it) and open the menu on a left click when the item says
// that it is a menu.
TEST_F(TrayBackendTest, ThePanelReadsTheTooltipAndOpensTheMenuOnALeftClick) {
  const auto tooltip_title = [](GVariant* tooltip) {
    const gchar* title = nullptr;
    g_variant_get_child(tooltip, 2, "&s", &title);
    return std::string(title != nullptr ? title : "");
  };
  GVariant* reply = session->call(kItemPath, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"));
  ASSERT_NE(reply, nullptr);
  GVariant* tooltip = nullptr;
  g_variant_get(reply, "(v)", &tooltip);
  ASSERT_TRUE(g_variant_is_of_type(tooltip, G_VARIANT_TYPE("(sa(iiay)ss)")))
      << g_variant_get_type_string(tooltip);
  EXPECT_EQ(tooltip_title(tooltip), "Tavro");
  g_variant_unref(tooltip);
  g_variant_unref(reply);

  reply = session->call(kItemPath, "org.freedesktop.DBus.Properties", "GetAll",
                        g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_NE(reply, nullptr);
  GVariant* all = g_variant_get_child_value(reply, 0);
  tooltip = g_variant_lookup_value(all, "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)"));
  ASSERT_NE(tooltip, nullptr) << "GetAll lacks the tooltip";
  EXPECT_EQ(tooltip_title(tooltip), "Tavro");
  GVariant* title = g_variant_lookup_value(all, "Title", G_VARIANT_TYPE_STRING);
  ASSERT_NE(title, nullptr) << "the indicator's own properties are kept";
  EXPECT_STREQ(g_variant_get_string(title, nullptr), "Tavro");
  gboolean is_menu = FALSE;
  EXPECT_TRUE(g_variant_lookup(all, "ItemIsMenu", "b", &is_menu));
  EXPECT_TRUE(is_menu);
  g_variant_unref(title);
  g_variant_unref(tooltip);
  g_variant_unref(all);
  g_variant_unref(reply);
}

TEST_F(TrayBackendTest, StatusChangesReachTheMenuAndTheIcon) {
  ASSERT_TRUE(session->status().show("working").has_value());
  pump_for(std::chrono::milliseconds(100));
  auto menu = layout();
  EXPECT_EQ(menu.at(0).label, "◌ Tavro retter tekst...");
  EXPECT_TRUE(menu.at(1).enabled);

  // The frames come through the main loop and go round.
  std::set<std::string> names;
  for (int sample = 0; sample < 12; ++sample) {
    pump_for(std::chrono::milliseconds(60));
    names.insert(session->item_property("IconName"));
  }
  EXPECT_GE(names.size(), 4u);
  for (const auto& name : names) EXPECT_THAT(name, ::testing::StartsWith("tavro-tray-working-"));

  ASSERT_TRUE(session->status().show("error-connection").has_value());
  pump_for(std::chrono::milliseconds(300));  // longer than a frame: a late frame must not win
  menu = layout();
  EXPECT_EQ(menu.at(0).label, "⚠ Ingen forbindelse – tjek internettet");
  EXPECT_FALSE(menu.at(1).enabled);
  EXPECT_EQ(session->item_property("IconName"), "tavro-tray-error");
  // The status line is also the tooltip's text, under the name.
  EXPECT_EQ(session->tooltip(),
            std::make_pair(std::string("Tavro"), std::string(menu.at(0).label)));
}

TEST_F(TrayBackendTest, ClickingStopInThePanelStopsAndTellsThePage) {
  ASSERT_TRUE(session->status().show("working").has_value());
  pump_for(std::chrono::milliseconds(100));
  session->click(id_of("Stop rettelse"));
  pump_for(std::chrono::milliseconds(300));
  const auto menu = layout();
  EXPECT_EQ(menu.at(0).label, "■ Rettelsen blev stoppet");
  EXPECT_FALSE(menu.at(1).enabled);
  EXPECT_EQ(session->item_property("IconName"), "tavro-tray-ready");
  ASSERT_FALSE(session->rig.events.events().empty());
  EXPECT_EQ(session->rig.events.events().back().name, "tavro-cancel-correction");
}

TEST_F(TrayBackendTest, ClickingSettingsInThePanelNavigatesAndShowsTheWindow) {
  session->rig.windows.window.emplace();
  session->click(id_of("Indstillinger"));
  ASSERT_FALSE(session->rig.events.events().empty());
  EXPECT_EQ(session->rig.events.events().back().name, "navigate");
  EXPECT_EQ(session->rig.events.events().back().payload, "settings");
  EXPECT_THAT(session->rig.windows.window->calls, ElementsAre("show", "unminimize", "focus"));
}

// A click on the item in a panel lands in the panel's window; the calls that the panel makes only
// for the user's clicks on the item or in its menu tell the host, so that the click counts as
// Tavro's own. The reads that panels make at any time tell nothing.
TEST_F(TrayBackendTest, OnlyThePanelsReportsOfTheUsersClicksTellTheHost) {
  std::atomic<int> told{0};
  session->rig.trays.on_item_used([&told] { ++told; });
  constexpr char kItem[] = "org.kde.StatusNotifierItem";
  constexpr char kMenu[] = "com.canonical.dbusmenu";
  const auto event = [](const char* kind) {
    return g_variant_new("(isvu)", 0, kind, g_variant_new_int32(0), guint32(0));
  };
  struct Case {
    const char* name;
    const char* path;
    const char* interface;
    const char* method;
    std::function<GVariant*()> args;
    bool tells;
  };
  const Case cases[] = {
      {"a left click", kItemPath, kItem, "Activate", [] { return g_variant_new("(ii)", 5, 5); },
       true},
      {"a middle click", kItemPath, kItem, "SecondaryActivate",
       [] { return g_variant_new("(ii)", 5, 5); }, true},
      {"a right click", kItemPath, kItem, "ContextMenu", [] { return g_variant_new("(ii)", 5, 5); },
       true},
      {"the menu about to open", kMenuPath, kMenu, "AboutToShow",
       [] { return g_variant_new("(i)", 0); }, true},
      {"the menu opened", kMenuPath, kMenu, "Event", [&] { return event("opened"); }, true},
      {"the menu opened, in a group", kMenuPath, kMenu, "EventGroup",
       [] {
         GVariantBuilder events;
         g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
         g_variant_builder_add(&events, "(isvu)", 0, "opened", g_variant_new_int32(0), guint32(0));
         return g_variant_new("(a(isvu))", &events);
       },
       true},
      {"an entry hovered", kMenuPath, kMenu, "Event", [&] { return event("hovered"); }, false},
      {"the menu closed", kMenuPath, kMenu, "Event", [&] { return event("closed"); }, false},
      {"the layout read", kMenuPath, kMenu, "GetLayout",
       [] { return g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)); }, false},
      {"the tooltip read", kItemPath, "org.freedesktop.DBus.Properties", "Get",
       [] { return g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"); }, false},
      {"another item's click", "/org/ayatana/NotificationItem/other", kItem, "Activate",
       [] { return g_variant_new("(ii)", 5, 5); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = told;
    session->send(c.path, c.interface, c.method, c.args());
    EXPECT_EQ(told - before, c.tells ? 1 : 0);
  }
  session->rig.trays.on_item_used(nullptr);
  const int stopped = told;
  session->send(kItemPath, kItem, "Activate", g_variant_new("(ii)", 5, 5));
  EXPECT_EQ(told, stopped) << "told after the listener was taken away";
}

TEST_F(TrayBackendTest, ReleaseRemovesTheIconFolder) {
  const auto folder = session->rig.trays.icon_folder();
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  session->status().stop_animation();
  session->rig.trays.release();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(session->rig.trays.find_tray(tray::kTrayId), nullptr);
}

}  // namespace
}  // namespace tavro::linux_backend

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "no display: run under scripts/with_x_session.sh\n";
    return 1;
  }
  tavro::linux_backend::session = new tavro::linux_backend::Session();
  const int result = RUN_ALL_TESTS();
  // The session stays alive: a late frame may still be queued on the loop.
  return result;
}
