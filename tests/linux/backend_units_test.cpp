#include <gtest/gtest.h>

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
  EXPECT_EQ(gnome_major_version("<gnome-version><platform>46</platform><minor>0</minor>"), "46");
  EXPECT_EQ(gnome_major_version("<gnome-version></gnome-version>"), "");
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
