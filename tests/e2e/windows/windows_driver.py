"""Drives the Windows build of the program under Wine, as a user would.

Started by test_windows_program.sh on a private X server (with a notification area). Wine
offers no accessibility bus to Linux, so windows are found with xdotool, xwininfo and
xprop (x11.py, in tests/e2e), and with win_probe.exe, which asks Wine's Windows side
(styles, z-order, monitors). Menu entries are told apart by the shape of the menu's picture
(three lines of text and a separator), the dialog's tabs by which tab lies left of which,
and every outcome is checked on the settings file, the registry, the window styles or the
overlay's geometry. Every wait is for a condition, with a deadline generous enough for a
loaded machine.

Usage: windows_driver.py WORK BASE_PREFIX PROBE_EXE SHOTS_DIR
"""
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

import checks
import x11
from checks import check
from x11 import (DIALOG_TITLE, colour_box, dialog_window, differing_share, filled_box,
                 geometry, keys_in, park_pointer, parent_of, picture, pointer_window,
                 root_window, settled_picture, sh, text_bands, visible, xwininfo)

# Set from the command line, or by a driver that imports this one for its steps.
WORK = BASE_PREFIX = PROBE = SHOTS = None
if __name__ == "__main__":
    WORK, BASE_PREFIX, PROBE, SHOTS = sys.argv[1:5]
EXE_WIN = r"C:\Program Files\Tessarine\tessarine.exe"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
WS_POPUP, WS_CAPTION = 0x80000000, 0x00C00000
WS_EX_TOPMOST, WS_EX_TRANSPARENT, WS_EX_TOOLWINDOW = 0x8, 0x20, 0x80
WS_EX_APPWINDOW, WS_EX_LAYERED = 0x40000, 0x80000
DEADLINE = 90.0  # seconds for anything Wine does; a loaded machine starts Wine slowly

def wait_for(condition, timeout=DEADLINE, step=0.2):
    return x11.wait_for(condition, timeout, step)


# X windows.

def click(x, y, button=1):
    # Wine takes a press that comes with the pointer's move for no click: a user's click,
    # with the pointer resting and the button held a moment.
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], timeout=60)
    time.sleep(0.3)
    subprocess.run(["xdotool", "mousedown", str(button)], timeout=60)
    time.sleep(0.2)
    subprocess.run(["xdotool", "mouseup", str(button)], timeout=60)


def keep_picture(name, region=None):
    """Saves the screen, or the region (x, y, width, height) of it, for the README."""
    if not SHOTS:
        return
    path = os.path.join(SHOTS, name)
    x11.screenshot(path, region, fewer_colours=True)
    print("wrote", path, flush=True)


# One installation of the program in a Wine prefix of its own.

class Wine:
    """A copy of the prepared prefix: its own registry, %APPDATA% and %TEMP%."""

    def __init__(self, name, settings=None, xrandr=True):
        self.prefix = os.path.join(WORK, name)
        # Hard links keep the copy cheap; the registry files and the user's folders are
        # real copies, since those are what a run writes.
        subprocess.run(["cp", "-al", BASE_PREFIX, self.prefix], check=True)
        for f in os.listdir(self.prefix):
            if f.endswith(".reg"):
                path = os.path.join(self.prefix, f)
                shutil.copy2(path, path + ".copy")
                os.replace(path + ".copy", path)
        users = os.path.join(self.prefix, "drive_c", "users")
        shutil.copytree(users, users + ".copy", symlinks=True)
        shutil.rmtree(users)
        os.rename(users + ".copy", users)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        self.install = os.path.join(self.prefix, "drive_c", "Program Files", "Tessarine")
        appdata = [os.path.join(users, u, "AppData", "Roaming") for u in os.listdir(users)
                   if os.path.isdir(os.path.join(users, u, "AppData", "Roaming"))]
        self.settings = os.path.join(appdata[0], "Tessarine", "clock_settings.json")
        self.log = open(os.path.join(WORK, name + ".log"), "w")
        if not xrandr:
            # Wine takes the monitors from RandR, where a nested server has one output;
            # Xinerama gives it both screens.
            self.wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "UseXRandR", "/t",
                      "REG_SZ", "/d", "N", "/f")
        if settings is not None:
            os.makedirs(os.path.dirname(self.settings), exist_ok=True)
            with open(self.settings, "w") as f:
                json.dump(settings, f, ensure_ascii=True, indent=4)

    def wine(self, *args, timeout=300):
        # Under load Wine now and then loses a new process in its own loader, before the
        # program runs: `wine` ends with 1 and nothing is printed (docs/windows.md). Such a
        # start is made again, and said; what a program that ran returned is never tried twice.
        for attempt in range(1, 4):
            self.log.flush()
            logged = os.path.getsize(self.log.name)
            # Into a file, not a pipe: the Wine server and explorer.exe that the first command
            # starts inherit its output and would hold a pipe open.
            with tempfile.TemporaryFile() as out:
                r = subprocess.run(["wine", *args], stdout=out, stderr=self.log, env=self.env,
                                   timeout=timeout)
                out.seek(0)
                r.stdout = out.read()
            if r.returncode != 1 or r.stdout or os.path.getsize(self.log.name) != logged:
                break
            print("Wine did not start %s (attempt %d)" % (args[0], attempt), flush=True)
        return r

    def start(self, exe=EXE_WIN, cwd=None):
        return subprocess.Popen(["wine", exe], cwd=cwd or self.install, env=self.env,
                                stdout=self.log, stderr=self.log)

    def probe(self, *args):
        out = self.wine(PROBE, *args).stdout.decode("utf-8", "replace")
        return [line.split(" ", 9) for line in out.splitlines()]

    def monitors(self):
        return [(m[1], *map(int, m[2:10]), m[10] == "1") for m in
                (line.split() for line in
                 self.wine(PROBE, "monitors").stdout.decode().splitlines())]

    def windows(self):
        """The program's visible top-level windows: dicts, top of the z-order first."""
        found = []
        for f in self.probe("windows", "tessarine.exe"):
            if len(f) >= 9 and f[0] == "window":
                found.append({"hwnd": f[1], "z": int(f[2]), "style": int(f[3], 16),
                              "exstyle": int(f[4], 16), "rect": tuple(map(int, f[5:9])),
                              "title": f[9].split(" ", 1)[1] if len(f) > 9 and " " in f[9]
                              else ""})
        return found

    def overlays(self):
        return [w for w in self.windows() if w["exstyle"] & WS_EX_LAYERED]

    def run_value(self):
        """The data of the Run value "Tessarine" as reg query prints it, or None."""
        r = self.wine("reg", "query", RUN_KEY, "/v", "Tessarine")
        m = re.search(r"^\s+Tessarine\s+(REG_\w+)\s+(.*?)\r?$",
                      r.stdout.decode("utf-8", "replace"), re.M)
        return (m.group(1), m.group(2)) if m else None

    def read_settings(self):
        try:
            with open(self.settings, "rb") as f:
                return f.read()
        except OSError:
            return None

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True, timeout=120)


def settled_monitors(w, expected):
    """Wine's monitors once they are as expected, else as they are at the deadline. Under load
    a program that asks early in a fresh prefix now and then is told of one 1024x768 monitor
    (Wine's null display driver) instead of the X screens."""
    seen = []

    def as_expected():
        seen.append(w.monitors())
        return expected(seen[-1])

    wait_for(as_expected)
    if len(seen) > 1:
        print("Wine's monitors asked %d times; the first answer: %r"
              % (len(seen), seen[0]), flush=True)
    return seen[-1]


def ended(w, program, why):
    """Says that the program ended or showed nothing, with its output; ends the scenario."""
    code = program.poll()
    print("the program %s; its output:" % ("ended with %r" % code if code is not None else why),
          file=sys.stderr)
    program.kill()
    program.wait()
    w.stop()
    w.log.flush()
    with open(w.log.name, errors="replace") as f:
        sys.stderr.write(f.read()[-6000:])
    sys.stderr.flush()
    return None


# The program's pieces.

def x_window_at(pid, rect):
    """The program's X window straight on the root that covers exactly rect."""
    root = root_window()
    for wid in visible("--pid", str(pid)):
        if parent_of(wid) == root and geometry(wid) == tuple(rect):
            return wid
    return None


def tray_icon():
    """Wine's notification icon window once the notification area has taken it in."""
    root = root_window()
    for wid in visible("--class", "explorer.exe"):
        g = geometry(wid)
        if g and parent_of(wid) != root and g[2] <= 64 and g[3] <= 64:
            return wid
    return None


def popup_menu(pid, known):
    """The program's newly shown window straight on the root that is not in known."""
    root = root_window()
    for wid in visible("--pid", str(pid)):
        if wid not in known and parent_of(wid) == root:
            return wid
    return None


def menu_entries(pic):
    """The rows of the three entries, if the menu shows two entries, a separator, one."""
    # A thin line along the top or bottom edge is the menu's frame, not a separator.
    bands = [b for b in text_bands(pic) if b[1] > 3 or 8 <= b[0] <= pic[1] - 8 - b[1]]
    if len(bands) != 4:
        return None, bands
    heights = [b[1] for b in bands]
    if heights[2] * 2 > min(heights[0], heights[1], heights[3]):
        return None, bands
    return [bands[0], bands[1], bands[3]], bands


def open_menu(w, pid, known):
    """Right-clicks the tray icon; returns (menu window, its entries' rows) or (None, None).

    Wine's freshly docked icon lets the first right-click go by without a menu, and on a
    loaded machine now and then the second too; a click that opened none is repeated, at
    most five times, each after 15 seconds.
    """
    # Windows the program had on show before (a closed dialog's popups among them) are not
    # the menu.
    known = set(known) | set(visible("--pid", str(pid)))
    menu = None
    for attempt in range(1, 6):
        # Found anew each time: the notification area may have laid its icons out again.
        icon = wait_for(tray_icon)
        g = geometry(icon) if icon else None
        if not g:
            print("no tray icon in the notification area", flush=True)
            return None, None
        click(g[0] + g[2] // 2, g[1] + g[3] // 2, 3)
        menu = wait_for(lambda: popup_menu(pid, known), 15)
        if menu:
            print("the menu opened at right-click %d" % attempt, flush=True)
            break
        print("right-click %d on the icon at %r opened no menu" % (attempt, g), flush=True)
        # Where Wine places the notification area: a click outside it never reaches the icon.
        for f in w.probe("windows", "explorer.exe"):
            print("  Wine's window of explorer.exe: %s" % " ".join(f), flush=True)
    if not menu:
        return None, None
    # The menu is mapped before Qt has painted it; wait until its picture holds the entries.
    entries = wait_for(lambda: menu_entries(picture(menu))[0], 30)
    if not entries:
        print("the menu's rows: %s" % (menu_entries(picture(menu))[1],), flush=True)
    return menu, entries


def choose(menu, entries, index):
    g = geometry(menu)
    top, height = entries[index]
    click(g[0] + g[2] // 2, g[1] + top + height // 2)


def open_dialog(w, pid, overlays, index):
    menu, entries = open_menu(w, pid, overlays)
    if not check("the tray menu opens with two entries, a separator and one entry", entries):
        return None
    choose(menu, entries, index)
    dlg = wait_for(lambda: dialog_window(pid))
    check("entry %d opens the dialog" % (index + 1), dlg)
    return dlg


def save_logon_start(w, program, known, tick, exe):
    """Opens the general tab, flips "PC起動時に自動で起動する" to `tick` and saves; checks the
    file and that the Run value names exe (or is gone). False when the dialog or its Save
    button did not show."""
    dlg = open_dialog(w, program.pid, known, 0)
    if not dlg:
        return False
    park_pointer()
    keys_in(dlg, "Tab", "Tab", "space")
    pic = settled_picture(dlg)
    save = colour_box(pic, (0x3b, 0x82, 0xf6)) if pic else None
    if not check("the Save button is found by its colour (%r)" % (save,),
                 save and save[2] > 100 and save[3] > 20):
        return False
    gd = geometry(dlg)
    click(gd[0] + save[0] + save[2] // 2, gd[1] + save[1] + save[3] // 2)
    check("Save closes the dialog", wait_for(lambda: not dialog_window(program.pid)))
    check("Save writes autostart %s" % str(tick).lower(),
          wait_for(lambda: (b'"autostart": %s' % str(tick).lower().encode())
                   in (w.read_settings() or b""), 30))
    want = ("REG_SZ", '"%s"' % exe) if tick else None
    value = w.run_value()
    check("the Run value Tessarine is %r (got %r)" % (want, value), value == want)
    park_pointer()
    return True


def topmost(w):
    return [bool(o["exstyle"] & WS_EX_TOPMOST) for o in w.overlays()]


# The scenarios.

def one_screen():
    """The whole cycle on one screen with a notification area."""
    w = Wine("one")
    sw, sh_ = geometry(root_window())[2:]
    # A window of another program under the bottom-right corner, to click through to.
    clicks = os.path.join(WORK, "clicks")
    target = subprocess.Popen(["wine", PROBE, "target", str(sw // 2), str(sh_ // 2), str(sw // 2),
                               str(sh_ // 2), "Z:" + clicks.replace("/", "\\")], env=w.env,
                              stdout=w.log, stderr=w.log)
    check("the click target shows",
          wait_for(lambda: os.path.exists(clicks) and "ready" in open(clicks).read()))
    one = lambda mons: len(mons) == 1 and mons[0][1:5] == (0, 0, sw, sh_)  # noqa: E731
    mons = settled_monitors(w, one)
    print("Wine's monitors:", mons, flush=True)
    check("Wine sees one monitor of the screen's size (%r)" % mons, one(mons))

    started = time.monotonic()
    program = w.start()
    overlays = wait_for(lambda: program.poll() is None and
                        [o for o in w.overlays()
                         if o["rect"][0] + o["rect"][2] == sw - 20 and
                         o["rect"][1] + o["rect"][3] == sh_ - 20] or program.poll() is not None)
    if not check("one overlay at the bottom-right with margins 20 (%r)" % w.overlays(),
                 overlays and program.poll() is None and len(w.overlays()) == 1):
        return ended(w, program, "showed no overlay")
    print("the overlay showed %.1f s after the start" % (time.monotonic() - started), flush=True)
    ov = overlays[0]
    check("the first start wrote %APPDATA%\\Tessarine\\clock_settings.json",
          w.read_settings() is not None and w.read_settings().startswith(b'{\r\n    "monitor"'))
    check("the overlay is a popup without caption (style %08x)" % ov["style"],
          ov["style"] & WS_POPUP and not ov["style"] & WS_CAPTION)
    check("stays on top, tool window, layered and transparent to the mouse (exstyle %08x)"
          % ov["exstyle"], ov["exstyle"] & WS_EX_TOPMOST and ov["exstyle"] & WS_EX_TOOLWINDOW and
          ov["exstyle"] & WS_EX_LAYERED and ov["exstyle"] & WS_EX_TRANSPARENT)
    check("no taskbar entry: a tool window, not an app window",
          ov["exstyle"] & WS_EX_TOOLWINDOW and not ov["exstyle"] & WS_EX_APPWINDOW)
    xov = wait_for(lambda: x_window_at(program.pid, ov["rect"]))
    if check("the overlay has its X window", xov):
        props = sh("xprop", "-id", str(xov))
        attrs = xwininfo(xov, "-all")
        override = "Override Redirect State: yes" in attrs
        print("X view of the overlay: override-redirect %s; %s" % (
            override, "; ".join(line.strip() for line in props.splitlines()
                                if line.startswith(("_NET_WM_STATE", "_NET_WM_WINDOW_TYPE"))))
              , flush=True)
        # Wine shows an unmanaged popup as an override-redirect window: no window manager
        # stacks it, lists it in a task bar or gives it the focus.
        check("Wine shows it as an override-redirect X window", override)
        shape = xwininfo(xov, "-shape")
        print("input shape of the overlay:", "none" if "No window shape defined" in shape
              else "set", flush=True)

        # Click-through: the pointer is over the overlay's X window, the click goes on to
        # the window below it.
        cx, cy = ov["rect"][0] + ov["rect"][2] // 2, ov["rect"][1] + ov["rect"][3] // 2
        subprocess.run(["xdotool", "mousemove", "--sync", str(cx), str(cy)], timeout=60)
        check("the pointer is over the overlay's X window", pointer_window() == xov)
        subprocess.run(["xdotool", "click", "1"], timeout=60)
        check("a click on the overlay reaches the window below it at (%d, %d)" % (cx, cy),
              wait_for(lambda: "click %d %d" % (cx, cy) in open(clicks).read(), 30))
        park_pointer()
    target.kill()
    target.wait()

    # Stays on top: a window that takes the foreground over it stays below it.
    cover = w.probe("cover", *map(str, ov["rect"]), "tessarine.exe")
    zs = {f[0]: int(f[2]) for f in cover if len(f) > 2 and f[0] in ("cover", "window")
          and (f[0] == "cover" or tuple(map(int, f[5:9])) == ov["rect"])}
    check("a window brought to the front over the overlay stays below it (z %r)" % zs,
          "cover" in zs and "window" in zs and zs["window"] < zs["cover"])
    # The overlay with the screen's corner it keeps its margins to.
    x0, y0 = max(0, ov["rect"][0] - 200), max(0, ov["rect"][1] - 120)
    keep_picture("windows_overlay.png", (x0, y0, sw - x0, sh_ - y0))

    # A second start ends at once with 0 and leaves the first running.
    before = w.read_settings()
    second = w.start()
    try:
        code = second.wait(DEADLINE)
    except subprocess.TimeoutExpired:
        second.kill()
        code = None
    check("a second start exits with 0 (got %r)" % code, code == 0)
    check("the first instance keeps running", program.poll() is None)
    check("the second start left the settings alone", w.read_settings() == before)
    check("and showed no second overlay", len(w.overlays()) == 1)

    known = set(visible("--pid", str(program.pid)))
    # The tray menu, each entry opening the dialog on its tab; told apart by their
    # pictures: the general tab has no tab left of it, the other one has.
    menu, entries = open_menu(w, program.pid, known)
    if not check("the tray menu opens with two entries, a separator and one entry (%r)"
                 % (menu_entries(picture(menu))[1] if menu else None,), entries):
        return ended(w, program, "showed no menu")
    g = geometry(menu)
    icon = geometry(tray_icon())
    left, right = min(g[0], icon[0]) - 48, max(g[0] + g[2], icon[0] + icon[2]) + 48
    bottom = max(g[1] + g[3], icon[1] + icon[3]) + 48
    keep_picture("windows_tray_menu.png", (max(0, left), 0, min(sw, right) - max(0, left),
                                           min(sh_, bottom)))
    choose(menu, entries, 0)
    dlg = wait_for(lambda: dialog_window(program.pid) or program.poll() is not None)
    if not check("\"⚙️ 時計の設定 (Settings)\" opens the dialog", dlg and program.poll() is None):
        return ended(w, program, "showed no dialog")
    titles = [x["title"] for x in w.windows()]
    check("the dialog's title is %r (%r)" % (DIALOG_TITLE, titles), DIALOG_TITLE in titles)
    park_pointer()
    general = settled_picture(dlg)
    gd = geometry(dlg)
    keep_picture("windows_dialog_general.png", gd)
    keys_in(dlg, "Left")
    check("the tab shown first has no tab left of it",
          differing_share(settled_picture(dlg), general) < 0.01)
    # An edit previews: "常に最前面に配置する" is the third stop after the tab bar.
    written = w.read_settings()
    keys_in(dlg, "Tab", "Tab", "Tab", "space")
    check("unticking 常に最前面に配置する previews: the overlay no longer stays on top",
          wait_for(lambda: topmost(w) == [False], 30))
    keys_in(dlg, "Escape")
    check("Escape closes the dialog", wait_for(lambda: not dialog_window(program.pid)))
    check("Escape restores the overlay on top", wait_for(lambda: topmost(w) == [True], 30))
    check("and writes nothing", w.read_settings() == written)

    dlg = open_dialog(w, program.pid, known, 1)
    if not dlg:
        return ended(w, program, "showed no dialog")
    park_pointer()
    display = settled_picture(dlg)
    keep_picture("windows_dialog_display.png", geometry(dlg))
    share = differing_share(display, general)
    check("\"🎨 外観・世界時計の設定\" shows another tab (%.0f %% of the dialog differs)"
          % (100 * share), share > 0.05)
    keys_in(dlg, "Left")
    check("the general tab lies left of it",
          differing_share(settled_picture(dlg), general) < 0.01)
    keys_in(dlg, "Escape")
    check("Escape closes it", wait_for(lambda: not dialog_window(program.pid)))
    check("and writes nothing", w.read_settings() == written)

    # Save with the logon start ticked, then unticked: the file and the Run value.
    for tick in (True, False):
        if not save_logon_start(w, program, known, tick, EXE_WIN):
            return ended(w, program, "showed no dialog or no Save button")

    # Exit ends the program with 0 and writes nothing.
    written = w.read_settings()
    menu, entries = open_menu(w, program.pid, known)
    if check("the menu opens for Exit", entries):
        choose(menu, entries, 2)
    try:
        code = program.wait(DEADLINE)
    except subprocess.TimeoutExpired:
        code = None
    check("\"❌ 終了する (Exit)\" ends the program with 0 (got %r)" % code, code == 0)
    check("Exit writes nothing", w.read_settings() == written)
    if program.poll() is None:
        program.kill()
    w.stop()
    return True


def two_screens(display):
    """Both screens of a nested server: one overlay on each, at its own corner."""
    os.environ["DISPLAY"] = display
    per_display = {"0": {"position": "top-left", "margin_x": 30, "margin_y": 40},
                   "1": {"position": "bottom-right", "margin_x": 20, "margin_y": 20}}
    w = Wine("two", {"monitor": "all", "monitors": per_display}, xrandr=False)
    side_by_side = lambda mons: ([m[1:5] for m in mons] ==  # noqa: E731
                                 [(0, 0, 1280, 800), (1280, 0, 1280, 800)])
    mons = settled_monitors(w, side_by_side)
    print("Wine's monitors:", mons, flush=True)
    if not check("Wine sees two monitors side by side (%r)" % mons, side_by_side(mons)):
        w.stop()
        return None
    check("named \\\\.\\DISPLAY1 and \\\\.\\DISPLAY2, the first primary",
          [m[0] for m in mons] == [r"\\.\DISPLAY1", r"\\.\DISPLAY2"] and mons[0][9])
    program = w.start()
    want = [(30, 40), (2540, 780)]

    def placed():
        rects = sorted(o["rect"] for o in w.overlays())
        if len(rects) != 2:
            return None
        corners = [(rects[0][0], rects[0][1]), (rects[1][0] + rects[1][2], rects[1][1] + rects[1][3])]
        return corners == want and rects

    rects = wait_for(lambda: placed() or program.poll() is not None)
    check("one overlay on each display: top-left with margins 30, 40 on the first, bottom-right"
          " with 20 on the second (%r)" % [o["rect"] for o in w.overlays()],
          rects is not True and rects and program.poll() is None)
    for r in (rects if isinstance(rects, list) else []):
        check("the overlay at %r has its X window there" % (r,),
              wait_for(lambda: x_window_at(program.pid, r), 30))
    if program.poll() is None:
        program.kill()
    program.wait()
    w.stop()
    return True


# A 1080p laptop screen with a 40 px task bar at the bottom, at each Windows scaling.
LAPTOP = (1920, 1080)
TASK_BAR = 40
SCALINGS = (96, 120, 144, 192)
ERROR_RED = (0xdc, 0x26, 0x26)  # the colour of "設定を保存できませんでした"


def red_rows(pic, top):
    """(first, last) row at or below top that holds the error line's red, or None."""
    w, h, data = pic
    want = bytes(ERROR_RED)
    rows = [y for y in range(max(0, top), h)
            if sum(1 for x in range(w) if data[3 * (y * w + x):3 * (y * w + x) + 3] == want) >= 5]
    return (rows[0], rows[-1]) if rows else None


def scaled_dialog(dpi):
    """The dialog at one scaling (Wine's LogPixels): the Save button, and the error line that
    a failed Save shows under it, lie inside the screen's available area."""
    w = Wine("dpi%d" % dpi)
    w.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
           "/d", str(dpi), "/f")
    area = (0, 0, LAPTOP[0], LAPTOP[1] - TASK_BAR)
    bar_left_out = lambda mons: len(mons) == 1 and tuple(mons[0][5:9]) == area  # noqa: E731
    mons = settled_monitors(w, bar_left_out)
    if not check("at %d DPI Wine's work area leaves the task bar out (%r)" % (dpi, mons),
                 bar_left_out(mons)):
        w.stop()
        return None
    program = w.start()
    if not wait_for(lambda: w.overlays() or program.poll() is not None) or program.poll() is not None:
        check("at %d DPI the clock shows" % dpi, False)
        return ended(w, program, "showed no overlay")
    known = set(visible("--pid", str(program.pid)))
    if dpi == 144 and SHOTS:
        # 150 %, Windows' default on many 1080p laptops: both tabs for the README.
        dlg = open_dialog(w, program.pid, known, 1)
        if not dlg:
            return ended(w, program, "showed no dialog")
        park_pointer()
        settled_picture(dlg)
        keep_picture("windows_dialog_display_150.png", geometry(dlg))
        keys_in(dlg, "Escape")
        wait_for(lambda: not dialog_window(program.pid))
    dlg = open_dialog(w, program.pid, known, 0)
    if not dlg:
        return ended(w, program, "showed no dialog")
    park_pointer()
    pic = settled_picture(dlg)
    gd = geometry(dlg)
    rect = next((x["rect"] for x in w.windows() if x["title"] == DIALOG_TITLE), None)
    print("at %d DPI the dialog is %r on the screen, its X window %r" % (dpi, rect, gd), flush=True)
    if dpi == 144:
        keep_picture("windows_dialog_general_150.png", gd)
    inside = lambda top, bottom: area[1] <= top and bottom <= area[1] + area[3]  # noqa: E731

    def save_inside(pic, when):
        save = filled_box(pic, (0x3b, 0x82, 0xf6)) if pic else None
        ok = (save and save[2] > 100 and inside(gd[1] + save[1], gd[1] + save[1] + save[3]) and
              gd[0] + save[0] >= 0 and gd[0] + save[0] + save[2] <= area[2])
        check("at %d DPI the Save button shows inside the available area %r%s (%r in %r)"
              % (dpi, area, when, save, gd), ok)
        return save if ok else None

    save = save_inside(pic, "")
    if not save:
        return ended(w, program, "showed its Save button off the available area")
    # A settings file that cannot be replaced (a folder in its place, which stops root too)
    # makes Save fail: the dialog stays and shows the error line under the button.
    if os.path.exists(w.settings):
        os.remove(w.settings)
    os.mkdir(w.settings)
    click(gd[0] + save[0] + save[2] // 2, gd[1] + save[1] + save[3] // 2)
    park_pointer()
    shown = wait_for(lambda: red_rows(picture(dlg), 0), 60, 0.5)
    pic = settled_picture(dlg) if shown else None
    save = save_inside(pic, " with the error line") if pic else None
    line = red_rows(pic, save[1] + save[3]) if save else None
    check("at %d DPI the error line shows under Save inside the available area (rows %r of %r)"
          % (dpi, line, gd), line and inside(gd[1] + line[0], gd[1] + line[1] + 1))
    program.kill()
    program.wait()
    w.stop()
    return True


def scalings(display):
    """The dialog at every scaling on a 1080p screen whose bottom 40 px are a task bar."""
    os.environ["DISPLAY"] = display
    # No window manager reserves the task bar's strut here, so the area a window manager
    # would announce for it is set on the root; Wine reads it as the monitor's work area.
    sh("xprop", "-root", "-format", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
       "0,0,%d,%d" % (LAPTOP[0], LAPTOP[1] - TASK_BAR))
    sh("hsetroot", "-solid", "#35577d")
    # Of one width, as on the first screen, so that Wine's idea of where the icon is holds.
    bar = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                            "pixel", "--width", "96", "--height", str(TASK_BAR),
                            "--SetDockType", "true",
                            "--SetPartialStrut", "true", "--transparent", "false", "--tint",
                            "0x333333"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for dpi in SCALINGS:
            scaled_dialog(dpi)
    finally:
        bar.kill()
        bar.wait()


def nested_server(*screens):
    """Xephyr with these screens (two side by side under Xinerama by default), on the
    current display; returns (process, display) once it serves."""
    screens = screens or ("1280x800+0+0", "1280x800+1280+0")
    args = ["+xinerama"] if len(screens) > 1 else []
    for screen in screens:
        args += ["-screen", screen]
    r, w = os.pipe()
    server = subprocess.Popen(["Xephyr", "-displayfd", str(w), *args, "-nolisten", "tcp",
                               "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(WORK, "xephyr.log"), "a"))
    os.close(w)
    number = b""
    end = time.monotonic() + DEADLINE
    while not number.endswith(b"\n") and time.monotonic() < end:
        ready, _, _ = select.select([r], [], [], 1.0)
        if ready:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
    os.close(r)
    return server, ":" + number.decode().strip() if number.strip() else None


def main():
    started = time.monotonic()
    # A scenario that cannot go on has failed its check and said why; the next one still runs.
    host = os.environ["DISPLAY"]
    one_screen()
    print("one screen: %.0f s" % (time.monotonic() - started), flush=True)
    server, display = nested_server()
    try:
        if check("the nested server with two screens starts", display):
            two_screens(display)
    finally:
        server.kill()
        server.wait()
    print("two screens: %.0f s" % (time.monotonic() - started), flush=True)
    os.environ["DISPLAY"] = host
    server, display = nested_server("%dx%d" % LAPTOP)
    try:
        if check("the nested 1080p server starts", display):
            scalings(display)
    finally:
        server.kill()
        server.wait()
    print("%d passed, %d failed in %.0f s" % (checks.passed, checks.failed,
                                             time.monotonic() - started))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
