#!/usr/bin/env python3
"""The desktop shell under Xvfb: the real executable and the probe (the same shell serving a
probe page that runs the test's steps). Runs inside scripts/with_x_session.sh.

usage: shell_window_test.py <tavro executable> <probe executable> [screenshot.png]
"""
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

TAVRO = PROBE = SCREENSHOT = VERSION = ""
APP_ID = "dk.tavro.helper"
STARTUP_SECONDS = 30


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=False)


def visible_windows(pid):
    found = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^Tavro$")
    return [int(w) for w in found.stdout.split()]


def web_processes(pid):
    """The WebKit web processes below <pid>."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read()
        except OSError:
            continue
        name = fields[fields.index("(") + 1:fields.rindex(")")]
        parents[int(entry)] = int(fields[fields.rindex(")") + 2:].split()[1])
        names[int(entry)] = name

    def below(child):
        while child in parents and child != pid:
            child = parents[child]
        return child == pid

    return [p for p, name in names.items() if name.startswith("WebKitWebProces") and below(p)]


def gl_driver_libraries(pid):
    """The GL driver's libraries (Mesa's EGL and GLX vendors, its DRI driver, LLVM) that <pid> maps."""
    try:
        with open(f"/proc/{pid}/maps") as maps:
            paths = {line.split()[-1] for line in maps if "/" in line}
    except OSError:
        return []
    return sorted(p for p in paths if re.search(r"/dri/|libEGL_mesa|libGLX_mesa|libLLVM", p))


def environment_names(pid):
    with open(f"/proc/{pid}/environ", "rb") as environ:
        return {entry.split(b"=", 1)[0].decode() for entry in environ.read().split(b"\0") if entry}


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out after {seconds} s waiting for {what}")


def focused_window():
    return int(run("xdotool", "getwindowfocus").stdout.strip() or 0)


def window_size(window):
    geometry = run("xdotool", "getwindowgeometry", str(window)).stdout
    return geometry.split("Geometry: ")[1].split()[0] if "Geometry: " in geometry else ""


def region_hash(window, crop="480x80+80+270"):
    """A hash of part of the window as drawn now (by default where the screens' headings are),
    or None when the window cannot be read (not mapped yet)."""
    grabbed = subprocess.run(["xwd", "-id", str(window), "-silent"], capture_output=True, check=False)
    if grabbed.returncode != 0 or not grabbed.stdout:
        return None
    hashed = subprocess.run(["convert", "xwd:-", "-crop", crop, "-format", "%#", "info:"],
                            input=grabbed.stdout, capture_output=True, check=False)
    return hashed.stdout.decode().strip() or None


def wait_until_painted(window, seconds=STARTUP_SECONDS):
    """Waits until the page has drawn: the page's grey background at the top left corner."""
    def grey():
        pixel = run("import", "-window", str(window), "-crop", "1x1+8+8", "txt:-").stdout
        return "#F5F5F6" in pixel or "#F5F6F6" in pixel
    wait_until(grey, seconds, "the page to be drawn")


# The README's picture of the welcome guide: the screenshot below, copied as it is.
WELCOME_PICTURE = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "docs",
                                                "welcome.png"))


def picture_difference(first, second):
    """The root-mean-square difference (0 to 1) of two pictures, each reduced to 66x90 grey
    pixels: font versions and hinting move it by less than 0.01, another screen by 0.09 or more."""
    with tempfile.TemporaryDirectory() as folder:
        small = []
        for index, picture in enumerate((first, second)):
            small.append(os.path.join(folder, f"{index}.png"))
            run("convert", picture, "-colorspace", "gray", "-resize", "66x90!", small[-1])
        compared = run("compare", "-metric", "RMSE", small[0], small[1], "null:")
        found = re.search(r"\(([0-9.e-]+)\)", compared.stderr)
        assert found, f"compare said: {compared.stderr}"
        return float(found.group(1))


class Image:
    """A window as drawn now: its pixels as (r, g, b) rows."""

    def __init__(self, window):
        grabbed = subprocess.run(["xwd", "-id", str(window), "-silent"], capture_output=True, check=False)
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=grabbed.stdout, capture_output=True,
                             check=False).stdout if grabbed.returncode == 0 else b""
        self.width = self.height = 0
        self.data = b""
        if ppm.startswith(b"P6"):
            # P6, width, height and maximum, each after white space and perhaps a comment line.
            header, at = [], 2
            while len(header) < 3:
                while ppm[at:at + 1].isspace() or ppm[at:at + 1] == b"#":
                    at = ppm.index(b"\n", at) + 1 if ppm[at:at + 1] == b"#" else at + 1
                end = at
                while not ppm[end:end + 1].isspace():
                    end += 1
                header.append(int(ppm[at:end]))
                at = end
            self.width, self.height, self.data = header[0], header[1], ppm[at + 1:]

    def __bool__(self):
        return self.width > 0

    def __eq__(self, other):
        return isinstance(other, Image) and self.data == other.data

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self.data[at:at + 3])

    def row(self, y):
        return [self.pixel(x, y) for x in range(self.width)]


ACCENT = [(0xd9, 0x38, 0x3c), (0xb9, 0x2b, 0x2f)]  # the main button, and under the pointer
PAGE_GREY, CARD_WHITE = (0xf5, 0xf6, 0xf6), (0xff, 0xff, 0xff)


def near(colour, wanted, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def contrast(first, second):
    """The contrast ratio of two sRGB colours, as the accessibility guidelines define it."""
    def luminance(colour):
        linear = [c / 255 / 12.92 if c / 255 <= 0.03928 else ((c / 255 + 0.055) / 1.055) ** 2.4
                  for c in colour]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    light, dark = sorted((luminance(first), luminance(second)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def main_button_in_sight(image):
    """Whether the page's main button is in the window: a red run of 100 px or more that starts in
    the left half (the red circle in the card's corner lies at the right)."""
    for y in range(0, image.height, 2):
        run_length = 0
        for x in range(image.width):
            pixel = image.pixel(x, y)
            run_length = run_length + 1 if any(near(pixel, red) for red in ACCENT) else 0
            if run_length >= 100 and x - run_length < image.width // 2:
                return True
    return False


def scrollbar_in_sight(image):
    """Whether a scroll bar's thumb shows at the window's right edge."""
    column = image.width - 7
    return sum(1 for y in range(image.height) if near(image.pixel(column, y), (0x80, 0x86, 0x8b), 20)) >= 30


def window_rect(window):
    """The window's content on the screen: x, y, width, height. (xdotool counts the window
    manager's frame into the position twice.)"""
    info = run("xwininfo", "-id", str(window)).stdout
    return tuple(int(re.search(rf"{name}:\s+(-?\d+)", info).group(1)) for name in (
        "Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def work_area():
    """The screen less the window manager's panels: x, y, width, height."""
    found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", run("xprop", "-root", "_NET_WORKAREA").stdout)
    if found:
        return tuple(int(v) for v in found.groups())
    size = re.search(r"dimensions:\s+(\d+)x(\d+)", run("xdpyinfo").stdout)
    return 0, 0, int(size.group(1)), int(size.group(2))


def save_screenshot(window, name):
    if SCREENSHOT:
        folder = os.path.dirname(SCREENSHOT)
        os.makedirs(folder, exist_ok=True)
        run("import", "-window", str(window), os.path.join(folder, name))


class Tray:
    """Tavro's tray menu as a panel sees it on the session bus."""

    def __init__(self, pid):
        self.bus = wait_until(lambda: self._owner(pid), STARTUP_SECONDS, "the tray on the bus")

    @staticmethod
    def _owner(pid):
        names = run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                    "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames").stdout
        for name in re.findall(r"'(:[0-9.]+)'", names):
            owner = run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                        "/org/freedesktop/DBus", "--method",
                        "org.freedesktop.DBus.GetConnectionUnixProcessID", name).stdout
            if re.search(rf"\b{pid}\b", owner) and "Menu" in run(
                    "gdbus", "introspect", "--session", "--dest", name, "--object-path",
                    "/org/ayatana/NotificationItem/tavro_tray").stdout:
                return name
        return None

    def layout(self):
        """The menu's layout as gdbus prints it."""
        return run("gdbus", "call", "--session", "--dest", self.bus, "--object-path",
                   "/org/ayatana/NotificationItem/tavro_tray/Menu", "--method",
                   "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []").stdout

    def click(self, label):
        menu = "/org/ayatana/NotificationItem/tavro_tray/Menu"
        layout = self.layout()
        item = re.search(rf"\((\d+), \{{'label': <'{label}'>", layout)
        assert item, f"no tray item {label}: {layout}"
        run("gdbus", "call", "--session", "--dest", self.bus, "--object-path", menu, "--method",
            "com.canonical.dbusmenu.Event", "--", item.group(1), "clicked", "<0>", "0")


class Home:
    """A private set of XDG folders: the shell's data, config and cache live here."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tavro-shell-")
        self.env = dict(os.environ, HOME=self.root,
                        XDG_DATA_HOME=os.path.join(self.root, "data"),
                        XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                        XDG_CACHE_HOME=os.path.join(self.root, "cache"),
                        XDG_STATE_HOME=os.path.join(self.root, "state"))

    @property
    def marker(self):
        return os.path.join(self.root, "data", APP_ID, "onboarding_complete")

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Process:
    """One started shell; ended at test tear-down whatever happens."""

    def __init__(self, executable, home, args=()):
        self.proc = subprocess.Popen([executable, *args], env=home.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     start_new_session=True)
        self.lines = queue.Queue()
        self.stdout = []
        threading.Thread(target=self._read, daemon=True).start()
        self.next_step = 0

    def _read(self):
        for line in self.proc.stdout:
            self.stdout.append(line)
            if line.startswith("PROBE "):
                self.lines.put(json.loads(line[6:]))

    def report(self, report_id, seconds=STARTUP_SECONDS):
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or self.proc.poll() is not None and self.lines.empty():
                raise AssertionError(f"no probe report {report_id}; stderr: {self.stderr_so_far()}")
            try:
                item = self.lines.get(timeout=min(left, 0.5))
            except queue.Empty:
                continue
            if item.get("id") == report_id:
                return item

    def step(self, code, seconds=15):
        """Runs <code> in the probe page and answers its report {ok, value|error}."""
        self.next_step += 1
        step_id = f"step{self.next_step}"
        self.proc.stdin.write(json.dumps({"id": step_id, "code": code}) + "\n")
        self.proc.stdin.flush()
        return self.report(step_id, seconds)

    def value(self, code):
        result = self.step(code)
        assert result["ok"], result
        return result["value"]

    def stderr_so_far(self):
        if self.proc.poll() is None:
            return "(still running)"
        return self.proc.stderr.read()

    def end(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 15)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, 9)
                self.proc.wait()


class ShellTest(unittest.TestCase):
    def setUp(self):
        self.processes = []
        self.homes = []
        self.resources = None

    def tearDown(self):
        for process in self.processes:
            process.end()
        for home in self.homes:
            home.remove()
        if self.resources is not None:
            run("xprop", "-root", "-remove", "RESOURCE_MANAGER")

    def set_text_dpi(self, dpi):
        """The desktop's text scale, where a desktop without a settings daemon keeps it: the X
        resources (the root window's RESOURCE_MANAGER, which xrdb writes). Removed at tear-down;
        the test sessions start without any."""
        self.resources = run("xprop", "-root", "RESOURCE_MANAGER").stdout
        self.assertIn("not found", self.resources, "the session already has X resources")
        run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
            f"Xft.dpi:\t{dpi}\n")

    def home(self):
        self.homes.append(Home())
        return self.homes[-1]

    def start(self, executable, home, args=()):
        process = Process(executable, home, args)
        self.processes.append(process)
        return process

    def probe(self, home):
        process = self.start(PROBE, home)
        loaded = process.report("loaded")
        self.assertEqual(loaded["value"]["href"], "tavro://localhost/index.html")
        return process, loaded["value"]

    def shown_window(self, process):
        return wait_until(lambda: visible_windows(process.proc.pid), STARTUP_SECONDS,
                          "the main window")[0]

    def assert_no_window_appears(self, process, seconds=4):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertIsNone(process.proc.poll(), "the process ended")
            self.assertEqual(visible_windows(process.proc.pid), [])
            time.sleep(0.2)

    def assert_welcome_picture_shows(self, window):
        """docs/welcome.png shows the welcome guide as the window draws it now."""
        with tempfile.TemporaryDirectory() as folder:
            shot = os.path.join(folder, "step1.png")
            run("import", "-window", str(window), shot)
            difference = picture_difference(shot, WELCOME_PICTURE)
            self.assertLess(difference, 0.03,
                            f"{WELCOME_PICTURE} no longer shows the welcome guide that the window "
                            f"draws (difference {difference:.3f}); after this test, copy "
                            "build/test/screenshots/step1.png there")

    def test_onboarding_decides_whether_the_window_comes_up(self):
        home = self.home()
        first = self.start(TAVRO, home)
        window = self.shown_window(first)
        wait_until(lambda: focused_window() == window, 10, "focus on the main window")
        geometry = run("xdotool", "getwindowgeometry", str(window)).stdout
        self.assertIn("Geometry: 660x900", geometry)
        if SCREENSHOT:
            time.sleep(6)  # let the page paint on a busy machine
            os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
            run("import", "-window", "root", SCREENSHOT)
        first.end()

        probe, _ = self.probe(home)
        self.assertEqual(probe.step('return await invoke("complete_onboarding")'),
                         {"id": "step1", "ok": True, "value": None})
        with open(home.marker, "rb") as marker:
            self.assertEqual(marker.read(), b"completed")
        wait_until(lambda: "Onboarding completed\n" in probe.stdout, 5, "the stdout line")
        probe.end()

        later = self.start(TAVRO, home)
        self.assert_no_window_appears(later)
        later.end()

        # A start at login changes nothing: only the marker decides.
        autostarted = self.start(TAVRO, home, ["--autostart"])
        self.assert_no_window_appears(autostarted)
        autostarted.end()
        os.remove(home.marker)
        again = self.start(TAVRO, home, ["--autostart"])
        self.shown_window(again)

    def test_the_tray_brings_the_window_up_at_its_size_and_never_with_the_old_screen(self):
        home = self.home()
        tavro = self.start(TAVRO, home)
        window = self.shown_window(tavro)
        wait_until_painted(window)
        time.sleep(1)
        welcome = region_hash(window)
        save_screenshot(window, "step1.png")
        self.assert_welcome_picture_shows(window)
        wait_until(lambda: focused_window() == window, 10, "focus on the main window")
        run("xdotool", "key", "--clearmodifiers", "alt+F4")
        wait_until(lambda: not visible_windows(tavro.proc.pid), 10, "the window to hide")

        # Every frame from the click on: the page's background, then the settings; never the
        # welcome screen that was there when the window was hidden.
        Tray(tavro.proc.pid).click("Indstillinger")
        frames = []  # the server keeps no image of a hidden window, so its frames read as None
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            frames.append(region_hash(window))
        frames = [frame for frame in frames if frame]
        self.assertTrue(frames, "no frame of the shown window could be read")
        self.assertNotIn(welcome, frames, "the old screen showed for a moment")
        self.assertNotEqual(frames[-1], welcome)
        self.assertEqual(window_size(window), "660x900")
        save_screenshot(window, "settings.png")

        # Started hidden, as after the onboarding, with the page loaded by the time it is shown.
        tavro.end()
        with open(home.marker, "w") as marker:
            marker.write("completed")
        hidden = self.start(TAVRO, home)
        tray = Tray(hidden.proc.pid)
        self.assert_no_window_appears(hidden, seconds=6)
        tray.click("Indstillinger")
        window = self.shown_window(hidden)
        wait_until_painted(window)
        self.assertEqual(window_size(window), "660x900")

    def test_screens_of_the_real_window(self):
        """Walks the onboarding with the keyboard and saves each screen for a person to look at."""
        home = self.home()
        # As at the first start after an update: the window says which version now runs.
        os.makedirs(os.path.dirname(home.marker))
        with open(os.path.join(os.path.dirname(home.marker), "installed_version"), "w") as note:
            note.write(VERSION)
        tavro = self.start(TAVRO, home)
        window = self.shown_window(tavro)
        wait_until_painted(window)
        time.sleep(2)
        save_screenshot(window, "update-installed.png")
        run("xdotool", "key", "--clearmodifiers", "Escape")
        wait_until(lambda: not visible_windows(tavro.proc.pid), 10, "Esc to close the notice and hide")
        Tray(tavro.proc.pid).click("Vis velkomst")
        window = self.shown_window(tavro)
        wait_until(lambda: focused_window() == window, 10, "focus on the main window")
        for name in ("step2.png", "step3.png"):
            run("xdotool", "key", "--clearmodifiers", "Tab", "Return")
            time.sleep(2)
            save_screenshot(window, name)
        self.assertTrue(os.path.exists(home.marker), "step 3 follows the completed onboarding")

    def assert_fits_and_main_button_reachable(self, window):
        """The window lies within the screen's free room, and the main button is in sight, or a
        scroll bar is, and scrolling brings the button into sight."""
        wait_until_painted(window)
        area_x, area_y, area_width, area_height = work_area()

        def within():
            x, y, width, height = window_rect(window)
            return x + width <= area_x + area_width and y + height <= area_y + area_height
        # The window is fitted again once the window manager has framed it.
        try:
            wait_until(within, 5, "the window within the screen's free room")
        except AssertionError:
            self.fail(f"the window {window_rect(window)} runs off the free room {work_area()}")
        _, _, width, height = window_rect(window)
        shown = wait_until(lambda: (lambda image: image if image and (
            main_button_in_sight(image) or scrollbar_in_sight(image)) else None)(Image(window)),
            10, "the main button or a scroll bar in sight")
        if not main_button_in_sight(shown):
            run("xdotool", "mousemove", "--window", str(window), str(width // 2), str(height // 2),
                "click", "--repeat", "20", "--delay", "20", "5")
            wait_until(lambda: main_button_in_sight(Image(window)), 10, "the main button after scrolling")
        return width, height

    def test_large_text_grows_the_window_and_keeps_the_main_button_in_reach(self):
        self.set_text_dpi(120)  # "125 %" text
        tavro = self.start(TAVRO, self.home())
        window = self.shown_window(tavro)
        width, _ = self.assert_fits_and_main_button_reachable(window)
        self.assertGreater(width, 660, "the window did not grow with the text")
        save_screenshot(window, "step1-125.png")

    def test_fits_the_screen_with_the_main_button_in_reach(self):
        tavro = self.start(TAVRO, self.home())
        window = self.shown_window(tavro)
        self.assert_fits_and_main_button_reachable(window)

    def test_zoom_keys_scale_the_page_and_the_zoom_is_kept(self):
        home = self.home()
        tavro = self.start(TAVRO, home)
        window = self.shown_window(tavro)
        wait_until_painted(window)
        wait_until(lambda: focused_window() == window, 10, "focus on the main window")
        plain = window_size(window)
        self.assertEqual(plain, "660x900")
        run("xdotool", "key", "--clearmodifiers", "ctrl+plus")
        zoomed = wait_until(lambda: (lambda size: size if size != plain else None)(window_size(window)),
                            10, "the window to grow with Ctrl+plus")
        self.assertGreater(int(zoomed.split("x")[0]), 660)
        tavro.end()

        again = self.start(TAVRO, home)
        window = self.shown_window(again)
        wait_until_painted(window)
        self.assertEqual(window_size(window), zoomed, "the zoom was not kept")
        wait_until(lambda: focused_window() == window, 10, "focus on the main window")
        run("xdotool", "key", "--clearmodifiers", "ctrl+0")
        wait_until(lambda: window_size(window) == plain, 10, "Ctrl+0 to go back to 100 %")

    def test_the_focus_ring_and_the_option_borders_stand_out(self):
        tavro = self.start(TAVRO, self.home())
        window = self.shown_window(tavro)
        wait_until(lambda: focused_window() == window, 10, "focus on the main window")
        run("xdotool", "mousemove", "0", "0")  # no option under the pointer

        def settled(unlike=None):
            """The page once two grabs in a row agree (and differ from <unlike>), its white card
            drawn: the cover that hides an old frame is grey all over."""
            def grab():
                first, second = Image(window), Image(window)
                return second if (first and first == second and second != unlike and
                                  near(second.pixel(second.width // 2, 60), CARD_WHITE, 2)) else None
            return wait_until(grab, 10, "the window to be drawn anew")

        # The welcome's main button shows once the page has loaded and listens for the tray.
        wait_until(lambda: main_button_in_sight(Image(window)), STARTUP_SECONDS, "the welcome page")
        welcome = settled()
        Tray(tavro.proc.pid).click("Indstillinger")
        before = settled(unlike=welcome)

        def tab(shown):
            """Tabs on; answers the new image and the pixels that changed."""
            run("xdotool", "key", "--clearmodifiers", "Tab")
            image = settled(unlike=shown)
            return image, [(x, y) for y in range(image.height) for x in range(image.width)
                           if image.pixel(x, y) != shown.pixel(x, y)]

        # From the heading, Tab focuses the first option ("Dansk"): what changed is its ring.
        first, changed = tab(before)
        colours = {}
        for x, y in changed:
            colours[first.pixel(x, y)] = colours.get(first.pixel(x, y), 0) + 1
        ring = max(colours, key=colours.get)
        for background in (CARD_WHITE, PAGE_GREY):
            self.assertGreaterEqual(contrast(ring, background), 3.0,
                                    f"focus ring {ring} against {background}")
        save_screenshot(window, "focus.png")

        # The next Tab rings "English", an option not chosen. Across its middle, from outside
        # the ring inwards: the section's grey, the ring, the gap, the border, the white face.
        second, changed = tab(first)
        ringed = [(x, y) for x, y in changed if second.pixel(x, y) == ring]
        self.assertTrue(ringed, "no ring around the second option")
        left = min(x for x, _ in ringed)
        middle = (min(y for _, y in ringed) + max(y for _, y in ringed)) // 2
        border = min((first.pixel(x, middle) for x in range(left, left + 16)), key=sum)
        section, face = first.pixel(left - 3, middle), first.pixel(left + 20, middle)
        self.assertTrue(near(section, PAGE_GREY, 3), f"the section around the option is {section}")
        self.assertTrue(near(face, CARD_WHITE, 3), f"the option's face is {face}")
        for background in (section, face):
            self.assertGreaterEqual(contrast(border, background), 3.0,
                                    f"option border {border} against {background}")

    def test_a_page_given_up_shows_the_restart_message_in_the_window(self):
        probe, _ = self.probe(self.home())
        window = self.shown_window(probe)
        # The page is loaded again after each of its first three quick endings, then given up.
        # Each ending comes once the page has loaded: WebKit ends the whole program when a web
        # process dies while it is being started.
        for ending in range(4):
            web = wait_until(lambda: web_processes(probe.proc.pid), STARTUP_SECONDS,
                             f"web process {ending + 1}")
            for pid in web:
                os.kill(pid, signal.SIGKILL)
            if ending < 3:
                probe.report("loaded")

        def message_shown():
            image = Image(window)
            if not image or not near(image.pixel(8, 8), CARD_WHITE, 2):
                return False
            middle = image.row(image.height // 2 - 10) + image.row(image.height // 2) + image.row(image.height // 2 + 10)
            return sum(1 for pixel in middle if near(pixel, (0xb4, 0x23, 0x18), 40)) >= 20
        wait_until(message_shown, 10, "the restart message in the window")
        save_screenshot(window, "given-up.png")
        self.assertIsNone(probe.proc.poll(), "the program goes on, in the tray")

    def test_a_folder_at_the_marker_path_counts_as_complete(self):
        home = self.home()
        os.makedirs(home.marker)
        tavro = self.start(TAVRO, home)
        self.assert_no_window_appears(tavro)
        tavro.end()
        probe, _ = self.probe(home)
        self.assertEqual(probe.step('return await invoke("complete_onboarding")'),
                         {"id": "step1", "ok": False, "error": "Is a directory"})

    def test_close_request_hides_and_show_brings_back_the_same_page(self):
        home = self.home()
        probe, _ = self.probe(home)
        window = self.shown_window(probe)
        before = probe.value("window.pageState.counter = 42; return window.pageState")
        wait_until(lambda: focused_window() == window, 10, "focus before closing")
        run("xdotool", "key", "--clearmodifiers", "alt+F4")
        wait_until(lambda: not visible_windows(probe.proc.pid), 10, "the window to hide")
        self.assertIsNone(probe.proc.poll(), "a close request must not end the process")
        # The page keeps running while hidden: its commands still answer.
        self.assertEqual(probe.value('return await invoke("selection_is_bullet")'), False)
        self.assertEqual(probe.value('return await invoke("hide_main_window")'), None)

        after = probe.value('await invoke("show_main_window"); return window.pageState')
        self.assertEqual(after, before, "the page must not have reloaded")
        shown = self.shown_window(probe)
        self.assertEqual(shown, window)
        wait_until(lambda: focused_window() == window, 10, "focus after show_main_window")

    def test_commands_and_shell_services_answer_through_the_bridge(self):
        home = self.home()
        probe, _ = self.probe(home)
        cases = [
            ('invoke("selection_is_bullet")', {"ok": True, "value": False}),
            ('invoke("read_clipboard_rtf")',
             {"ok": False, "error": "RTF clipboard er ikke implementeret på denne platform endnu."}),
            ('invoke("write_corrected_rtf", {text: "x", paragraphBreak: "true"})',
             {"ok": False, "error": "invalid args `paragraphBreak` for command `write_corrected_rtf`: "
                                    "invalid type: string, expected a boolean"}),
            ('invoke("Paste_Text")', {"ok": False, "error": "command Paste_Text not found"}),
            ('invoke("shell:app.version")', {"ok": True, "value": VERSION}),
            ('invoke("shell:clipboard.read_image")',
             {"ok": False, "error": "permission denied: the page may not call clipboard.read_image"}),
            ('invoke("shell:global_shortcut.unregister", {shortcut: "Ctrl+R"})',
             {"ok": False, "error": "permission denied: the page may not call global_shortcut.unregister"}),
            ('invoke("shell:clipboard.write_text", {text: "Hej verden æøå"})', {"ok": True, "value": None}),
            ('invoke("shell:clipboard.read_text")', {"ok": True, "value": "Hej verden æøå"}),
            ('window.webkit.messageHandlers.tavro.postMessage("not an invocation")',
             {"ok": True, "value": {"ok": False, "error":
              "malformed invocation: expected {id, cmd, args} with a text cmd and an object args"}}),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                result = probe.step("return await " + code)
                del result["id"]
                self.assertEqual(result, expected)
        self.assertEqual(run("xclip", "-o", "-selection", "clipboard").stdout, "Hej verden æøå")

        # Test builds point the updater at a closed loopback port: the check reaches the page as an error.
        update_check = probe.step('return await invoke("shell:updater.check")')
        self.assertFalse(update_check["ok"], update_check)
        self.assertTrue(update_check["error"], update_check)

        # Host events reach the page's dispatcher.
        events = probe.value('await invoke("shell:event.emit", {event: "navigate", payload: "settings"});'
                             'await sleep(200); return window.events')
        self.assertIn({"name": "navigate", "payload": "settings"}, events)

        # Start at login: an XDG autostart entry that runs this program with "--autostart".
        entry = os.path.join(home.root, "config", "autostart", APP_ID + ".desktop")
        self.assertEqual(probe.value('await invoke("shell:autostart.enable");'
                                     'return await invoke("shell:autostart.is_enabled")'), True)
        with open(entry) as desktop_file:
            self.assertIn(f"\nExec={PROBE} --autostart\n", desktop_file.read())
        self.assertEqual(probe.value('await invoke("shell:autostart.disable");'
                                     'return await invoke("shell:autostart.is_enabled")'), False)
        self.assertFalse(os.path.exists(entry))

    def test_restart_replaces_the_process_and_frees_its_shortcut(self):
        probe, _ = self.probe(self.home())
        register = 'return await invoke("shell:global_shortcut.register", {accelerator: "CommandOrControl+Shift+R"})'
        self.assertEqual(probe.value(register), None)
        probe.proc.stdin.write(json.dumps({"id": "restart", "code": 'await invoke("shell:process.restart")'}) + "\n")
        probe.proc.stdin.flush()
        reloaded = probe.report("loaded")
        self.assertEqual(reloaded["value"]["href"], "tavro://localhost/index.html")
        self.assertIsNone(probe.proc.poll(), "restart replaces the process image; the pid stays")
        # The old image's X connection closed on exec, so its grab is gone and the new one may grab.
        self.assertEqual(probe.value(register), None)

    def test_a_page_whose_web_process_dies_is_loaded_again(self):
        probe, _ = self.probe(self.home())
        web = wait_until(lambda: web_processes(probe.proc.pid), STARTUP_SECONDS,
                         "the page's web process")
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        reloaded = probe.report("loaded")
        self.assertEqual(reloaded["value"]["href"], "tavro://localhost/index.html")
        # The new page reaches the shell as the old one did.
        self.assertEqual(probe.value('return await invoke("shell:autostart.is_enabled")'), False)

    def test_the_gl_driver_is_loaded_by_the_web_process_alone(self):
        # The page is drawn in the web process, and reaches the shell as images: the shell keeps
        # the driver's memory out of its own process, and the web process, which needs it, must
        # not inherit what kept it out (it then finds no EGL display and aborts).
        probe, _ = self.probe(self.home())
        web = wait_until(lambda: web_processes(probe.proc.pid), STARTUP_SECONDS,
                         "the page's web process")
        for pid in web:
            wait_until(lambda: gl_driver_libraries(pid), STARTUP_SECONDS, "the web process's driver")
            self.assertFalse({"GDK_GL", "__EGL_VENDOR_LIBRARY_DIRS"} & environment_names(pid))
        self.assertEqual(gl_driver_libraries(probe.proc.pid), [])
        self.assertEqual(probe.value('return await invoke("shell:autostart.is_enabled")'), False)
        self.assertEqual(web_processes(probe.proc.pid), web)

    def test_a_blank_target_link_goes_to_the_default_browser(self):
        home = self.home()
        # A stand-in browser, registered as the default https handler, notes what it was given.
        opened = os.path.join(home.root, "opened.txt")
        applications = os.path.join(home.root, "data", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "probe-browser.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Probe browser\n"
                        f"Exec=sh -c 'echo \"$1\" >> {opened}' sh %u\n"
                        "MimeType=x-scheme-handler/https;x-scheme-handler/http;\n")
        os.makedirs(os.path.join(home.root, "config"))
        with open(os.path.join(home.root, "config", "mimeapps.list"), "w") as mimeapps:
            mimeapps.write("[Default Applications]\nx-scheme-handler/https=probe-browser.desktop\n")

        probe, _ = self.probe(home)
        window = self.shown_window(probe)
        rect = probe.value('const r = document.getElementById("external").getBoundingClientRect();'
                           'return [r.x + r.width / 2, r.y + r.height / 2]')
        run("xdotool", "mousemove", "--window", str(window), str(int(rect[0])), str(int(rect[1])),
            "click", "1")
        wait_until(lambda: os.path.exists(opened), 10, "the default browser to be started")
        with open(opened) as handed:
            self.assertEqual(handed.read(), "https://tavro.example/help\n")
        self.assertEqual(probe.value("return location.href"), "tavro://localhost/index.html")

    def test_the_page_cannot_navigate_away(self):
        probe, _ = self.probe(self.home())
        result = probe.value('location.href = "https://tavro.example/elsewhere"; await sleep(1000);'
                             'return location.href')
        self.assertEqual(result, "tavro://localhost/index.html")

    def test_local_storage_survives_a_restart(self):
        home = self.home()
        first, loaded = self.probe(home)
        self.assertIsNone(loaded["language"])
        first.value('localStorage.setItem("tavro-language", "en"); await sleep(1500)')
        # The product's own way out: the process service ends the process at once.
        first.proc.stdin.write(json.dumps({"id": "exit", "code": 'await invoke("shell:process.exit", {code: 0})'}) + "\n")
        first.proc.stdin.flush()
        self.assertEqual(first.proc.wait(10), 0)
        _, reloaded = self.probe(home)
        self.assertEqual(reloaded["language"], "en")

    def test_only_one_instance_holds_the_shortcut(self):
        first, _ = self.probe(self.home())
        second, _ = self.probe(self.home())
        register = 'return await invoke("shell:global_shortcut.register", {accelerator: "CommandOrControl+Shift+R"})'
        self.assertEqual(first.value(register), None)
        refused = second.step(register)
        self.assertEqual(refused["error"],
                         "the shortcut CommandOrControl+Shift+R is already registered by another program")

        first.value("window.events = []")
        run("xdotool", "key", "ctrl+shift+r")
        events = first.value("await sleep(300); return window.events")
        self.assertEqual(events, [
            {"name": "tavro://global-shortcut", "payload": {"shortcut": "CommandOrControl+Shift+R", "state": "Pressed"}},
            {"name": "tavro://global-shortcut", "payload": {"shortcut": "CommandOrControl+Shift+R", "state": "Released"}},
        ])
        self.assertEqual(second.value("return window.events.filter(e => e.name.startsWith('tavro://'))"), [])

        # Once the first lets go, the second can have it.
        first.value('return await invoke("shell:global_shortcut.unregister_all")')
        self.assertEqual(second.value(register), None)


if __name__ == "__main__":
    TAVRO, PROBE = sys.argv[1], sys.argv[2]
    SCREENSHOT = sys.argv[3] if len(sys.argv) > 3 else ""
    # The version the build gives the program; ctest sets it from the project's version.
    VERSION = os.environ["TAVRO_VERSION"]
    # Further arguments pick tests, as unittest takes them: -k test_screens
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
