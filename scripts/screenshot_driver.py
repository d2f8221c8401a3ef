"""Takes the README's pictures of a running program, driving it as a user would.

Usage: screenshot_driver.py PID DOCS_DIR. Run by screenshots.sh inside the program's D-Bus
session, on its virtual desktop with a compositor and a notification area, with tests/e2e
(the drivers' shared modules) on PYTHONPATH.
"""
import os
import subprocess
import sys
import tempfile

import desktop_driver as dd
import x11

PID, DOCS = int(sys.argv[1]), sys.argv[2]
MARGIN = 48  # of desktop around the tray menu


def settled_screenshot(path, region=None, timeout=60.0):
    """Waits until two captures in a row agree (the compositor has painted), keeps the last."""
    with tempfile.TemporaryDirectory() as tmp:
        shot = os.path.join(tmp, "shot.png")

        def capture():
            x11.screenshot(shot, region)
            with open(shot, "rb") as f:
                return f.read()

        png = x11.settled(capture, timeout, 0.3)
        if not png:
            sys.exit("the screen does not settle for %s" % path)
        subprocess.run(["convert", "png:-", *x11.FEWER_COLOURS, "PNG8:" + path], input=png,
                       check=True, timeout=120)
    print("wrote", path, flush=True)


def screen_size():
    g = x11.geometry(x11.root_window())
    return g[2], g[3]


def crop(x, y, w, h):
    """The region clipped to the screen."""
    sw, sh = screen_size()
    x0, y0 = max(0, x), max(0, y)
    return x0, y0, min(sw, x + w) - x0, min(sh, y + h) - y0


def need(what, value):
    if not value:
        sys.exit("no " + what)
    return value


def dialog_picture(dlg, tab, name, ready_label):
    """The dialog's window once it shows the tab and the label; then Escape closes it."""
    need("dialog", dlg)
    need("tab " + tab, dd.wait_for(lambda: dd.selected_tab(dlg) == tab))
    label = need(ready_label, dd.wait_for(lambda: dd.find(dlg, "label", ready_label)))
    need(ready_label + " on show", dd.wait_for(lambda: dd.showing(label)))
    wid = need("dialog window", dd.wait_for(lambda: x11.dialog_window(PID)))
    settled_screenshot(os.path.join(DOCS, name), crop(*x11.geometry(wid)))
    need("closed dialog", dd.close_dialog_with_escape(PID))


def main():
    dd.connect()
    need("program on the accessibility bus", dd.wait_for(dd.app))
    need("tray icon", dd.wait_for(lambda: dd.tray_icon(PID)))
    settled_screenshot(os.path.join(DOCS, "overlay.png"))

    # The open tray menu with the notification area above it.
    items = need("tray menu", dd.open_menu(PID))
    menu = items[0].parent
    mx, my, mw, mh = dd.extents(menu)
    tx, ty, tw, th = x11.geometry(dd.tray_icon(PID))
    left, top = min(mx, tx) - MARGIN, 0
    right, bottom = max(mx + mw, tx + tw) + MARGIN, max(my + mh, ty + th) + MARGIN
    settled_screenshot(os.path.join(DOCS, "tray_menu.png"),
                       crop(left, top, right - left, bottom - top))

    # Both tabs of the dialog, each opened from its menu entry; the general one with the
    # announcements stored in the settings file.
    dd.choose(items, dd.MENU_ENTRIES[0])
    dialog_picture(dd.wait_for(dd.dialog), dd.GENERAL_TAB, "dialog_general.png", "📢 お知らせ")
    dialog_picture(dd.open_dialog(PID, dd.MENU_ENTRIES[1]), dd.DISPLAY_TAB,
                   "dialog_display.png", "フォントサイズ:")
    return 0


if __name__ == "__main__":
    sys.exit(main())
