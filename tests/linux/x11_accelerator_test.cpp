/*
 * Checks that parse_accelerator turns an accelerator string into an X keysym and a modifier mask,
 * and that it refuses strings that cannot become one key grab.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/x11/x11_global_shortcut.h"

namespace tavro::x11_backend {
namespace {

TEST(AcceleratorTest, ParsesModifiersAndTheKey) {
  struct Case {
    const char* accelerator;
    unsigned long keysym;
    unsigned modifiers;
  };
  // "CommandOrControl" and "ctrl" both give ControlMask. In "Control++" the second plus is the key
  // itself. A lone "7" carries no modifiers.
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
  // The strings are, in order: empty, a modifier with no key, two keys, an unknown key name, and a
  // key placed before its modifier.
  for (const char* accelerator : {"", "Shift", "Ctrl+R+T", "Ctrl+NoSuchKey", "R+Ctrl"}) {
    SCOPED_TRACE(accelerator);
    EXPECT_FALSE(parse_accelerator(accelerator));
  }
}

}  // namespace
}  // namespace tavro::x11_backend
