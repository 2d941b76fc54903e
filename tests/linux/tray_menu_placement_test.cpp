// The tray menu of the XEmbed icon, opened by a click on the icon in trayer's panel at the screen's
// bottom-right corner, as a user opens it. Runs under scripts/with_x_session.sh --no-wm; the test
// starts trayer itself and ends it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "real_tray_rig.h"

namespace tavro::linux_backend {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Runs the main loop until <done> holds, at most <limit>; whether it came to hold.
bool pump_until(const std::function<bool()>& done, milliseconds limit) {
  const auto end = steady_clock::now() + limit;
  while (!done()) {
    if (steady_clock::now() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

Display* x_display() {
  return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// This process's top-level GTK window of type <type_name> (GtkTrayIcon, the XEmbed icon), or the
// popup window that holds a GtkMenu when <type_name> is "GtkMenu".
GtkWidget* own_toplevel(const char* type_name) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* each = windows; each != nullptr && found == nullptr; each = each->next) {
    auto* window = GTK_WIDGET(each->data);
    GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    const GtkWidget* typed = g_strcmp0(type_name, "GtkMenu") == 0 ? child : window;
    if (typed != nullptr && g_strcmp0(G_OBJECT_TYPE_NAME(typed), type_name) == 0) found = window;
  }
  g_list_free(windows);
  return found;
}

struct Rectangle {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where the X server has <widget>'s window on the screen.
Rectangle on_screen(GtkWidget* widget) {
  Display* display = x_display();
  const Window window = GDK_WINDOW_XID(gtk_widget_get_window(widget));
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  Window child = None;
  Rectangle area{0, 0, attributes.width, attributes.height};
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &area.x, &area.y,
                        &child);
  return area;
}

::testing::AssertionResult lies_within_screen(const Rectangle& menu) {
  Display* display = x_display();
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  if (menu.x >= 0 && menu.y >= 0 && menu.x + menu.width <= width &&
      menu.y + menu.height <= height) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the menu lies at " << menu.width << "x" << menu.height << "+" << menu.x << "+"
         << menu.y << " on a " << width << "x" << height << " screen";
}

class TrayMenuPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* argv[] = {const_cast<gchar*>("trayer"),  const_cast<gchar*>("--edge"),
                     const_cast<gchar*>("bottom"),  const_cast<gchar*>("--align"),
                     const_cast<gchar*>("right"),   const_cast<gchar*>("--widthtype"),
                     const_cast<gchar*>("request"), const_cast<gchar*>("--height"),
                     const_cast<gchar*>("32"),      nullptr};
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(
        nullptr, argv, nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, &panel_, &error))
        << error->message;
    ASSERT_TRUE(pump_until([] { return tray_present(); }, milliseconds(15000)))
        << "trayer's tray did not appear";
    rig_.emplace();
    ASSERT_TRUE(rig_->installed.has_value()) << rig_->installed.error();
    ASSERT_TRUE(pump_until(
        [&] {
          icon_ = own_toplevel("GtkTrayIcon");
          if (icon_ == nullptr || !gtk_plug_get_embedded(GTK_PLUG(icon_)) ||
              !gtk_widget_get_mapped(icon_)) {
            return false;
          }
          // trayer embeds the icon narrow and widens it to the panel's height a moment later.
          const Rectangle icon = on_screen(icon_);
          return icon.width >= icon.height;
        },
        milliseconds(15000)))
        << "the icon was not embedded in trayer's panel";
  }

  void TearDown() override {
    if (rig_) {
      rig_->status().stop_animation();
      rig_->trays.release();
    }
    if (panel_ != 0) {
      kill(panel_, SIGTERM);
      g_spawn_close_pid(panel_);
    }
  }

  static bool tray_present() {
    Display* display = x_display();
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(display, selection) != None;
  }

  // Clicks the icon as a user does (XTest, through the X server), and returns the menu's window
  // once it is shown, or nullptr.
  GtkWidget* open_menu() {
    const Rectangle icon = on_screen(icon_);
    Display* display = x_display();
    XTestFakeMotionEvent(display, -1, icon.x + icon.width / 2, icon.y + icon.height / 2,
                         CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    GtkWidget* menu = nullptr;
    pump_until(
        [&] {
          menu = own_toplevel("GtkMenu");
          return menu != nullptr && gtk_widget_get_mapped(menu);
        },
        milliseconds(5000));
    if (menu != nullptr && gtk_widget_get_mapped(menu)) return menu;
    const Rectangle now = on_screen(icon_);
    ADD_FAILURE() << "no menu after a click on the icon at " << icon.width << "x" << icon.height
                  << "+" << icon.x << "+" << icon.y << " (now " << now.width << "x" << now.height
                  << "+" << now.x << "+" << now.y << ")";
    return nullptr;
  }

  // Closes the open menu as a user does, with Esc.
  void close_menu(GtkWidget* menu) {
    Display* display = x_display();
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XTestFakeKeyEvent(display, escape, True, CurrentTime);
    XTestFakeKeyEvent(display, escape, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(menu); }, milliseconds(5000)))
        << "Esc did not close the menu";
  }

  tray::TrayStatus& status() { return rig_->status(); }

  std::optional<test_support::RealTrayRig> rig_;
  GPid panel_ = 0;
  GtkWidget* icon_ = nullptr;
};

// The menu's window holds the whole menu (no text cut off at its edge) and lies within the screen.
::testing::AssertionResult shows_whole_menu_on_screen(GtkWidget* menu) {
  GtkRequisition asked;
  gtk_widget_get_preferred_size(menu, nullptr, &asked);
  const Rectangle shown = on_screen(menu);
  if (shown.width < asked.width) {
    return ::testing::AssertionFailure()
           << "the menu is " << shown.width << " px wide; its texts need " << asked.width;
  }
  return lies_within_screen(shown);
}

// A status line that grows widens the menu, whether it grows while the menu is closed or while
// it is open (a user who looks at the menu during a correction): the menu is placed by its new
// width, so that all of it lies on the screen beside the icon at the screen's corner.
TEST_F(TrayMenuPlacementTest, ALongerStatusLineIsShownWholeOnTheScreen) {
  struct Case {
    const char* name;
    const char* before;  // the status when the menu opens
    const char* after;   // the longer status
    bool while_open;
  };
  const Case cases[] = {
      {"grown while closed", "ready", "on-clipboard", false},
      {"grown while open", "ready", "on-clipboard", true},
      {"grown while open, after a shorter one", "working", "error-service", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(status().show(c.before).has_value());
    GtkWidget* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    if (!c.while_open) {
      close_menu(menu);
      ASSERT_TRUE(status().show(c.after).has_value());
      menu = open_menu();
      ASSERT_NE(menu, nullptr);
    } else {
      ASSERT_TRUE(status().show(c.after).has_value());
    }
    // The window's new size and place arrive as the main loop runs; a menu left as it was never
    // gets there.
    pump_until([&] { return shows_whole_menu_on_screen(menu); }, milliseconds(2000));
    EXPECT_TRUE(shows_whole_menu_on_screen(menu));
    close_menu(menu);
  }
}

}  // namespace
}  // namespace tavro::linux_backend

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "no display: run under scripts/with_x_session.sh\n";
    return 1;
  }
  return RUN_ALL_TESTS();
}
