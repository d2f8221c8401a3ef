"""Drives the real program through its tray icon, as a user would.

Started by test_tray.sh inside a private D-Bus session on a private X server. The program
starts before the notification area does, so the icon must appear once a tray exists.
Menus and dialogs are found through the accessibility bus; clicks are real X clicks.
"""
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

BIN, WORK, SHOTS = sys.argv[1], sys.argv[2], sys.argv[3]
SETTINGS = os.path.join(WORK, "appdata", "Tessarine", "clock_settings.json")
passed = failed = 0


def check(what, ok):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL:", what, file=sys.stderr, flush=True)
    return ok


# The tray's popup menu is no child of the application; it is caught as it shows.
popups = []


def on_showing(event):
    if event.detail1 and event.source is not None and event.source.getRoleName() == "popup menu":
        popups.append(event.source)


pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(condition, timeout=30.0, step=0.1):
    end = time.time() + timeout
    while time.time() < end:
        pump()
        value = condition()
        if value:
            return value
        time.sleep(step)
    return None


def sh(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout


def screenshot(name):
    if SHOTS:
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name)], check=False)


def windows_of(pid):
    return [int(w) for w in sh("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()]


def geometry(wid):
    info = sh("xwininfo", "-id", str(wid))
    grab = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
    return (grab("Absolute upper-left X"), grab("Absolute upper-left Y"), grab("Width"),
            grab("Height"))


def parent_of(wid):
    m = re.search(r"Parent window id: (0x[0-9a-f]+)", sh("xwininfo", "-tree", "-id", str(wid)))
    return int(m.group(1), 16) if m else 0


def root_window():
    return int(re.search(r"Window id: (0x[0-9a-f]+)", sh("xwininfo", "-root")).group(1), 16)


def tray_icon(pid):
    # The icon is the program's window that the notification area has taken in.
    root = root_window()
    for wid in windows_of(pid):
        if parent_of(wid) != root:
            return wid
    return None


def overlay(pid):
    # The clock: the program's largest window straight on the root.
    root = root_window()
    tops = [w for w in windows_of(pid) if parent_of(w) == root]
    return max(tops, key=lambda w: geometry(w)[2] * geometry(w)[3], default=None)


def click(x, y, button=1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)])


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == "tessarine":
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


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def center(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2


def open_menu(pid):
    """Right-clicks the tray icon; returns the menu's items once it shows."""
    x, y, w, h = geometry(tray_icon(pid))
    pump()
    popups.clear()
    click(x + w // 2, y + h // 2, 3)

    def items():
        if not popups:
            return None
        menu = popups[-1]
        return [menu.getChildAtIndex(i) for i in range(menu.childCount)]

    return wait_for(items, 10)


def choose(pid, text):
    entries = open_menu(pid)
    if not check("the tray menu opens", entries):
        return False
    screenshot("tray-menu.png")
    names = [e.name for e in entries if e.getRoleName() != "separator"]
    check("menu entries %r" % names, names == ["⚙️ 時計の設定 (Settings)", "🎨 外観・世界時計の設定",
                                            "❌ 終了する (Exit)"])
    target = next(e for e in entries if e.name == text)
    click(*center(target))
    return True


def dialog():
    return find(app(), "dialog", "Tessarine - 設定")


# A tab's page shows only while the tab is current; each page is told by a label of its own.
PAGE_LABELS = {"⚙️ 全体設定": "表示する画面:", "🎨 表示・外観 (画面別)": "▼ どの画面のデザインを設定しますか？"}


def selected_tab(dlg):
    try:
        for tab, label in PAGE_LABELS.items():
            acc = find(dlg, "label", label)
            if acc is not None and showing(acc):
                return tab
    except GLib.Error:  # the tree changed under the walk
        pass
    return None


def press_key_in(key):
    # The dialog's window gets the keyboard, then the key goes to it.
    found = wait_for(lambda: sh("xdotool", "search", "--onlyvisible", "--name", "Tessarine - 設定").split(), 10)
    if found:
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0], "key", key], timeout=20)


def main():
    # Qt joins the accessibility bus but does not start it.
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True)
    program = subprocess.Popen([BIN], cwd=os.path.dirname(BIN),
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(WORK, "log"), "w"))
    check("the overlay shows", wait_for(lambda: overlay(program.pid)))
    check("accessibility bus reached", wait_for(app, 30))
    # The notification area arrives after the program.
    tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                             "request", "--height", "28", "--SetDockType", "true",
                             "--transparent", "false", "--tint", "0x333333"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check("the tray icon appears once a tray exists", wait_for(lambda: tray_icon(program.pid)))

        # Each entry opens the dialog on its tab; Escape closes it.
        for entry, tab in (("⚙️ 時計の設定 (Settings)", "⚙️ 全体設定"),
                           ("🎨 外観・世界時計の設定", "🎨 表示・外観 (画面別)")):
            if choose(program.pid, entry):
                dlg = wait_for(lambda: (lambda d: d if d is not None and showing(d) else None)(dialog()))
                if check("the dialog opens from %s" % entry, dlg):
                    shown = wait_for(lambda: selected_tab(dlg), 10)
                    check("on the tab %s (got %s)" % (tab, shown), shown == tab)
                    screenshot("dialog-tab%d.png" % (0 if "全体" in tab else 1))
                    press_key_in("Escape")
                    check("Escape closes it", wait_for(lambda: dialog() is None, 10))

        # An edit previews on the overlay; Escape restores it; Save keeps it.
        before = geometry(overlay(program.pid))
        written = open(SETTINGS, "rb").read()
        for finish in ("escape", "save"):
            choose(program.pid, "🎨 外観・世界時計の設定")
            dlg = wait_for(lambda: (lambda d: d if d is not None and showing(d) else None)(dialog()))
            spin = wait_for(lambda: find(dlg, "spin button", "フォントサイズ:"), 10) if dlg else None
            if not check("the font size field is there", spin):
                continue
            spin.queryValue().currentValue = 60.0
            check("the edit shows on the overlay at once",
                  wait_for(lambda: geometry(overlay(program.pid))[2] > before[2] + 20, 10))
            if finish == "escape":
                press_key_in("Escape")
                check("Escape restores the overlay",
                      wait_for(lambda: geometry(overlay(program.pid)) == before, 10))
                check("and writes nothing", open(SETTINGS, "rb").read() == written)
            else:
                save = find(dlg, "push button", "設定を保存して閉じる (Save)")
                save.queryAction().doAction(0)
                check("Save closes the dialog", wait_for(lambda: dialog() is None, 10))
                check("Save keeps the overlay",
                      geometry(overlay(program.pid))[2] > before[2] + 20)
                check("Save writes the font size",
                      wait_for(lambda: b'"font_size": 60' in open(SETTINGS, "rb").read(), 10))

        # Exit ends the program with code 0.
        written = open(SETTINGS, "rb").read()
        choose(program.pid, "❌ 終了する (Exit)")
        try:
            code = program.wait(15)
        except subprocess.TimeoutExpired:
            code = None
        check("Exit ends the program with code 0 (got %r)" % code, code == 0)
        check("Exit writes nothing", open(SETTINGS, "rb").read() == written)
    finally:
        if program.poll() is None:
            program.kill()
        tray.kill()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


sys.exit(main())
