"""Drives the real program on an X display as a user would, for tests and pictures.

Windows are found with xdotool and xwininfo and clicked with real X clicks; menus and the
settings dialog are found through the accessibility bus. Run inside a private D-Bus session
with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in the program's environment, and call connect()
before the program starts. Every wait is for a condition, with a deadline generous enough
for a loaded machine.
"""
import re
import subprocess
import time

import pyatspi
from gi.repository import GLib

DIALOG_TITLE = "Tessarine - 設定"
MENU_ENTRIES = ["⚙️ 時計の設定 (Settings)", "🎨 外観・世界時計の設定", "❌ 終了する (Exit)"]
GENERAL_TAB, DISPLAY_TAB = "⚙️ 全体設定", "🎨 表示・外観 (画面別)"
# A tab's page shows only while the tab is current; each page is told by a label of its own.
PAGE_LABELS = {GENERAL_TAB: "表示する画面:", DISPLAY_TAB: "▼ どの画面のデザインを設定しますか？"}

# The tray's popup menu is no child of the application; it is caught as it shows.
_popups = []


def _on_showing(event):
    if event.detail1 and event.source is not None and event.source.getRoleName() == "popup menu":
        _popups.append(event.source)


def connect():
    """Starts the accessibility bus (Qt joins it but does not start it) and listens on it."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True)
    pyatspi.Registry.registerEventListener(_on_showing, "object:state-changed:showing")


def _listen_again():
    # A program that was starting up while the listener came misses it and then sends no
    # events; registering anew tells it once more.
    pyatspi.Registry.deregisterEventListener(_on_showing, "object:state-changed:showing")
    pyatspi.Registry.registerEventListener(_on_showing, "object:state-changed:showing")


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(condition, timeout=60.0, step=0.1):
    """The first true value of condition() within timeout seconds, else None."""
    end = time.monotonic() + timeout
    while True:
        pump()
        value = condition()
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(step)


def sh(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout


# X windows.

def windows_of(pid):
    return [int(w) for w in sh("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()]


def geometry(wid):
    """(x, y, width, height) of a window on the root, or None once it is gone."""
    info = sh("xwininfo", "-id", str(wid))
    found = [re.search(key + r":\s+(-?\d+)", info) for key in
             ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(int(m.group(1)) for m in found) if all(found) else None


def parent_of(wid):
    m = re.search(r"Parent window id: (0x[0-9a-f]+)", sh("xwininfo", "-tree", "-id", str(wid)))
    return int(m.group(1), 16) if m else 0


def root_window():
    return int(re.search(r"Window id: (0x[0-9a-f]+)", sh("xwininfo", "-root")).group(1), 16)


def tray_icon(pid):
    """The program's window that the notification area has taken in."""
    root = root_window()
    for wid in windows_of(pid):
        if parent_of(wid) not in (0, root):
            return wid
    return None


def overlay(pid):
    """The clock: the program's largest window straight on the root."""
    root = root_window()
    sizes = {}
    for wid in windows_of(pid):
        g = geometry(wid) if parent_of(wid) == root else None
        if g:
            sizes[wid] = g[2] * g[3]
    return max(sizes, key=sizes.get, default=None)


def dialog_window(pid):
    """The X window of the program's settings dialog, while it shows."""
    return next(iter(dialog_windows(pid)), None)


def dialog_windows(pid):
    """Every X window of the program that carries the dialog's title."""
    named = set(sh("xdotool", "search", "--onlyvisible", "--name", DIALOG_TITLE).split())
    return [w for w in windows_of(pid) if str(w) in named]


def stacking():
    """The root window's children, top first (no window manager reparents them)."""
    out = sh("xwininfo", "-root", "-children")
    return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+) ", out, re.M)]


def above(upper, lower):
    order = stacking()
    return upper in order and lower in order and order.index(upper) < order.index(lower)


def window_icon_size(wid):
    """(width, height) of the first image of a window's _NET_WM_ICON, None without one."""
    out = sh("xprop", "-id", str(wid), "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
    m = re.search(r"_NET_WM_ICON = (\d+), (\d+)", out)
    return (int(m.group(1)), int(m.group(2))) if m else None


def click(x, y, button=1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)],
                   timeout=60)


def press_key_in(wid, key):
    """Gives the window the keyboard, then sends it the key."""
    subprocess.run(["xdotool", "windowfocus", "--sync", str(wid), "key", key], timeout=60)


def screenshot(path, region=None):
    """The whole screen, or the region (x, y, width, height) of it, as a PNG."""
    args = ["import", "-window", "root"]
    if region:
        args += ["-crop", "%dx%d+%d+%d" % (region[2], region[3], region[0], region[1]), "+repage"]
    subprocess.run(args + [path], check=True, timeout=120)


# The accessibility tree.

def app(name="tessarine"):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == name:
            return a
    return None


def descendants(acc, depth=0):
    if acc is None or depth > 25:
        return
    yield acc
    for i in range(acc.childCount):
        yield from descendants(acc.getChildAtIndex(i), depth + 1)


def find(root, role, name=None):
    try:
        for acc in descendants(root):
            if acc.getRoleName() == role and (name is None or acc.name == name):
                return acc
    except GLib.Error:  # the tree changed under the walk; the caller asks again
        pass
    return None


def has_state(acc, state):
    try:
        return acc.getState().contains(state)
    except GLib.Error:  # gone meanwhile
        return False


def showing(acc):
    return has_state(acc, pyatspi.STATE_SHOWING)


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def center(acc):
    x, y, w, h = extents(acc)
    return x + w // 2, y + h // 2


def press(acc):
    """The control's first accessible action: press a button, toggle a check box."""
    acc.queryAction().doAction(0)


# The program's own pieces.

def viewable(wid):
    return "IsViewable" in sh("xwininfo", "-id", str(wid))


def open_menu(pid, timeout=60.0):
    """Right-clicks the tray icon once the tray shows it; the menu's items once it shows.

    One click: a driver that pressed keys or clicked again to recover could close an open
    dialog or choose an entry unseen. None when no menu shows; the caller fails.
    """
    end = time.monotonic() + timeout

    def items():
        if not _popups:
            return None
        menu = _popups[-1]
        return [menu.getChildAtIndex(i) for i in range(menu.childCount)] or None

    def remaining():
        return max(0.0, end - time.monotonic())

    if not wait_for(app, timeout):
        return None
    _listen_again()
    icon = wait_for(lambda: (lambda w: w if w and viewable(w) else None)(tray_icon(pid)),
                    remaining())
    g = geometry(icon) if icon else None
    if not g:
        return None
    pump()
    _popups.clear()
    click(g[0] + g[2] // 2, g[1] + g[3] // 2, 3)
    return wait_for(items, remaining())


def entry_names(items):
    return [e.name for e in items if e.getRoleName() != "separator"]


def choose(items, text):
    """Clicks the menu item of that text."""
    click(*center(next(e for e in items if e.name == text)))


def dialog():
    """The settings dialog while it shows, else None."""
    d = find(app(), "dialog", DIALOG_TITLE)
    return d if d is not None and showing(d) else None


def open_dialog(pid, entry=MENU_ENTRIES[0], timeout=60.0):
    """Opens the settings dialog from the tray menu; returns it, or None."""
    items = open_menu(pid, timeout)
    if not items:
        return None
    choose(items, entry)
    return wait_for(dialog, timeout)


def selected_tab(dlg):
    try:
        for tab, label in PAGE_LABELS.items():
            acc = find(dlg, "label", label)
            if acc is not None and showing(acc):
                return tab
    except GLib.Error:  # the tree changed under the walk
        pass
    return None


def close_dialog_with_escape(pid, timeout=60.0):
    """Presses Escape in the dialog's window; true once it has gone."""
    wid = wait_for(lambda: dialog_window(pid), timeout)
    if wid:
        press_key_in(wid, "Escape")
    return wait_for(lambda: dialog() is None, timeout) is not None
