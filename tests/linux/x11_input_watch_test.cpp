// The input watch on a real X server (run under scripts/with_x_session.sh --no-wm): what counts as
// a new clipboard owner and as a press that moves the user on. xdotool and a second X connection
// act as the user and the other programs.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/x11/x11_input_watch.h"

namespace tavro::x11_backend {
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
  // A connection of the test's own, standing in for the other programs (Tavro's windows too).
  // Errors on it (a window gone meanwhile) are passed over, as GDK does for Tavro's connections.
  Display* other_program() {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    other_.reset(XOpenDisplay(nullptr));
    return other_.get();
  }

  std::unique_ptr<X11InputWatch> watch;

 private:
  std::unique_ptr<Display, int (*)(Display*)> other_{nullptr, &XCloseDisplay};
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
    EXPECT_EQ((after.key_presses + after.clicks) - (before.key_presses + before.clicks),
              c.counts ? 1u : 0u);
    EXPECT_EQ(after.window, before.window);
  }
}

// A top-level window on a connection of the test's own, marked as this process's (as GDK marks
// Tavro's windows) or another's.
class TestWindow {
 public:
  TestWindow(Display* display, int x, bool own, bool popup) : display_(display) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = popup ? True : False;
    window_ = XCreateWindow(display, DefaultRootWindow(display), x, 0, 100, 100, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    const unsigned long pid = static_cast<unsigned long>(getpid()) + (own ? 0 : 1);
    XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  ~TestWindow() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  void map(bool shown) {
    if (shown) {
      XMapRaised(display_, window_);
    } else {
      XUnmapWindow(display_, window_);
    }
    XSync(display_, False);
  }
  void focus() {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  Window id() const { return window_; }

 private:
  Display* display_;
  Window window_ = None;
};

// What the user does with Tavro itself is not moving on: the shortcut pressed again, a click on
// Tavro's tray icon, a key or click while its menu is open. Everything else still counts.
TEST_F(X11InputWatchTest, LeavesOutWhatTheUserDoesWithTavroItself) {
  Display* other = other_program();
  ASSERT_NE(other, nullptr);
  TestWindow own_icon(other, 0, true, false);
  TestWindow foreign(other, 200, false, false);
  TestWindow own_menu(other, 400, true, true);
  own_icon.map(true);
  foreign.map(true);

  struct Case {
    const char* name;
    std::function<void()> act;
    std::uint64_t key_presses;
    std::uint64_t clicks;
  };
  const Case cases[] = {
      {"Tavro's shortcut", [] { run("xdotool key ctrl+shift+r"); }, 0, 0},
      {"the shortcut with the right-hand keys", [] { run("xdotool key Control_R+Shift_R+r"); }, 0,
       0},
      {"R with Shift alone is typing", [] { run("xdotool key shift+r"); }, 1, 0},
      {"R with Ctrl alone is a command", [] { run("xdotool key ctrl+r"); }, 1, 0},
      {"R after the shortcut's keys went up", [] { run("xdotool key ctrl+shift+r r"); }, 1, 0},
      {"a click on Tavro's tray icon", [] { run("xdotool mousemove 50 50 click 1"); }, 0, 0},
      {"a click on another program's window", [] { run("xdotool mousemove 250 50 click 1"); }, 0,
       1},
      {"Esc and a click while Tavro's menu is open",
       [&] {
         own_menu.map(true);
         run("xdotool key Escape mousemove 250 50 click 1");
         own_menu.map(false);
       },
       0, 0},
      {"Esc once Tavro's menu has closed", [] { run("xdotool key Escape"); }, 1, 0},
      // A StatusNotifier panel draws Tavro's item in a window of its own, and reports the click.
      {"a click on Tavro's item in a panel, which the panel reports",
       [&] {
         run("xdotool mousemove 250 50 click 1");
         EXPECT_TRUE(watch->claim_latest_click());
       },
       0, 0},
      {"the panel's second report of the same click",
       [&] {
         run("xdotool mousemove 250 50 click 1");
         watch->claim_latest_click();
         EXPECT_FALSE(watch->claim_latest_click());
       },
       0, 0},
      {"two clicks, the panel reporting the second",
       [&] {
         run("xdotool mousemove 250 50 click 1 click 1");
         watch->claim_latest_click();
       },
       0, 1},
      {"a report with no click", [&] { EXPECT_FALSE(watch->claim_latest_click()); }, 0, 0},
      // The click came before the copy noted its target, so it was never counted against it.
      {"a click reported after a target was read",
       [&] {
         run("xdotool mousemove 250 50 click 1");
         static_cast<void>(watch->target());
         EXPECT_FALSE(watch->claim_latest_click());
       },
       0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = watch->target();
    c.act();
    const auto after = watch->target();
    EXPECT_EQ(after.key_presses - before.key_presses, c.key_presses);
    EXPECT_EQ(after.clicks - before.clicks, c.clicks);
  }
}

TEST_F(X11InputWatchTest, TellsTavrosOwnFocusedWindowFromAnothers) {
  Display* other = other_program();
  ASSERT_NE(other, nullptr);
  TestWindow own(other, 0, true, false);
  TestWindow foreign(other, 200, false, false);
  own.map(true);
  foreign.map(true);

  own.focus();
  EXPECT_EQ(watch->target().window, own.id());
  EXPECT_TRUE(watch->target().tavro_window);
  foreign.focus();
  EXPECT_EQ(watch->target().window, foreign.id());
  EXPECT_FALSE(watch->target().tavro_window);
}

// An application hands its focus among its own windows (GTK 3.24.49 from its toplevel to a child
// of it) while the keys still go to the same application window: the target is the window at the
// top, so a copy and its paste see the same one. Another top-level window is another target.
TEST_F(X11InputWatchTest, TheTargetIsTheTopLevelWindowThatHoldsTheFocus) {
  Display* other = other_program();
  ASSERT_NE(other, nullptr);
  TestWindow application(other, 0, false, false);
  TestWindow elsewhere(other, 200, false, false);
  application.map(true);
  elsewhere.map(true);
  const Window inner = XCreateSimpleWindow(other, application.id(), 0, 0, 10, 10, 0, 0, 0);
  const Window innermost = XCreateSimpleWindow(other, inner, 0, 0, 5, 5, 0, 0, 0);
  XMapSubwindows(other, inner);
  XMapSubwindows(other, application.id());
  XSync(other, False);

  const struct {
    Window focused;
    Window expected;
  } cases[] = {
      {application.id(), application.id()},
      {inner, application.id()},
      {innermost, application.id()},
      {elsewhere.id(), elsewhere.id()},
  };
  for (const auto& c : cases) {
    XSetInputFocus(other, c.focused, RevertToParent, CurrentTime);
    XSync(other, False);
    EXPECT_EQ(watch->target().window, c.expected) << "focus on " << c.focused;
  }
  XDestroyWindow(other, inner);
  XSync(other, False);
}

}  // namespace
}  // namespace tavro::x11_backend
