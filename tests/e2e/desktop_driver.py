"""Drives the Linux build of the program on an X display as a user would, for tests and
pictures: the accessibility part of the drivers.

Windows are found and clicked through x11.py; menus and the settings dialog are found
through the accessibility bus. Run inside a private D-Bus session with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in the program's environment, and call connect() before
the program starts. Every wait is for a condition, with a deadline generous enough for a
loaded machine.
"""
import re
import subprocess
import time

import pyatspi
from gi.repository import GLib

import x11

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
    """x11.wait_for, handling the accessibility events that came before each look."""
    def look():
        pump()
        return condition()

    return x11.wait_for(look, timeout, step)


# The program's X windows.

def tray_icon(pid):
    """The program's window that the notification area has taken in."""
    root = x11.root_window()
    for wid in x11.windows_of(pid):
        if x11.parent_of(wid) not in (0, root):
            return wid
    return None


def overlay(pid):
    """The clock: the program's largest window straight on the root."""
    root = x11.root_window()
    sizes = {}
    for wid in x11.windows_of(pid):
        g = x11.geometry(wid) if x11.parent_of(wid) == root else None
        if g:
            sizes[wid] = g[2] * g[3]
    return max(sizes, key=sizes.get, default=None)


# The accessibility tree.

def app(name="tessarine"):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == name:
            return a
    return None


def overlay_text(name="tessarine"):
    """The overlay's text as a screen reader reads it: the name of the program's window
    whose last line is a time."""
    program = app(name)
    try:
        for i in range(program.childCount if program else 0):
            window = program.getChildAtIndex(i)
            text = window.name if window is not None else ""
            if text and re.fullmatch(r"\d\d:\d\d(:\d\d)?", text.split("\n")[-1]):
                return text
    except GLib.Error:  # the tree changed under the look; the caller asks again
        pass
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
    icon = wait_for(lambda: (lambda w: w if w and x11.viewable(w) else None)(tray_icon(pid)),
                    remaining())
    g = x11.geometry(icon) if icon else None
    if not g:
        return None
    pump()
    _popups.clear()
    x11.click(g[0] + g[2] // 2, g[1] + g[3] // 2, 3)
    return wait_for(items, remaining())


def entry_names(items):
    return [e.name for e in items if e.getRoleName() != "separator"]


def choose(items, text):
    """Clicks the menu item of that text."""
    x11.click(*center(next(e for e in items if e.name == text)))


def dialog():
    """The settings dialog while it shows, else None."""
    d = find(app(), "dialog", x11.DIALOG_TITLE)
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
    wid = wait_for(lambda: x11.dialog_window(pid), timeout)
    if wid:
        x11.keys_in(wid, "Escape")
    return wait_for(lambda: dialog() is None, timeout) is not None
