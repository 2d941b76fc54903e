// The input watch on a real X server (run under scripts/with_x_session.sh --no-wm): what counts as
// a new clipboard owner and as a press that moves the user on. xdotool and a second X connection
// act as the user and the other programs.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "platform/linux/x11_input_watch.h"

namespace tavro::linux_backend {
namespace {

void run(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class X11InputWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = X11InputWatch::open();
    ASSERT_TRUE(opened) << opened.error();
    watch = std::move(*opened);
  }
  std::unique_ptr<X11InputWatch> watch;
};

TEST_F(X11InputWatchTest, CountsEachNewClipboardOwnerAndWaitsOnlyUpToItsLimit) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  const auto take = [&](Atom selection) {
    XSetSelectionOwner(other, selection, window, CurrentTime);
    XSync(other, False);
  };

  const auto before = watch->clipboard_mark();
  EXPECT_FALSE(watch->wait_for_clipboard_change(before, std::chrono::milliseconds(50)));
  take(XInternAtom(other, "CLIPBOARD", False));
  EXPECT_TRUE(watch->wait_for_clipboard_change(before, std::chrono::seconds(5)));
  const auto after = watch->clipboard_mark();
  EXPECT_GT(after, before);
  // A program that copies again while it already owns the clipboard has new content too.
  take(XInternAtom(other, "CLIPBOARD", False));
  EXPECT_TRUE(watch->wait_for_clipboard_change(after, std::chrono::seconds(5)));
  // PRIMARY, the mouse selection, is not the clipboard.
  const auto again = watch->clipboard_mark();
  take(XA_PRIMARY);
  EXPECT_FALSE(watch->wait_for_clipboard_change(again, std::chrono::milliseconds(300)));
  XCloseDisplay(other);
}

TEST_F(X11InputWatchTest, CountsPressesThatMoveTheUserOnAndNothingElse) {
  struct Case {
    const char* action;
    bool counts;
  };
  const Case cases[] = {
      {"xdotool key a", true},
      {"xdotool key Left", true},
      {"xdotool click 1", true},
      {"xdotool key shift", false},
      {"xdotool key ctrl", false},
      {"xdotool click 4", false},  // the scroll wheel
      {"xdotool mousemove 100 100", false},
      {"xdotool keyup a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const auto before = watch->target();
    run(c.action);
    const auto after = watch->target();
    EXPECT_EQ(after.presses - before.presses, c.counts ? 1u : 0u);
    EXPECT_EQ(after.window, before.window);
  }
}

}  // namespace
}  // namespace tavro::linux_backend
