"""Drives the real program through its tray icon, as a user would.

Started by test_tray.sh inside a private D-Bus session on a private X server. The program
starts before the notification area does, so the icon must appear once a tray exists.
"""
import os
import subprocess
import sys

import checks
import desktop_driver as dd
import x11
from checks import check

BIN, WORK, SHOTS = sys.argv[1], sys.argv[2], sys.argv[3]
SETTINGS = os.path.join(WORK, "appdata", "Tessarine", "clock_settings.json")


def screenshot(name):
    if SHOTS:
        x11.screenshot(os.path.join(SHOTS, name))


def choose(pid, text):
    entries = dd.open_menu(pid)
    if not check("the tray menu opens", entries):
        return False
    screenshot("tray-menu.png")
    names = dd.entry_names(entries)
    check("menu entries %r" % names, names == dd.MENU_ENTRIES)
    dd.choose(entries, text)
    return True


def opened_dialog(pid, entry):
    return dd.wait_for(dd.dialog) if choose(pid, entry) else None


def main():
    dd.connect()
    program = subprocess.Popen([BIN], cwd=os.path.dirname(BIN),
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(WORK, "log"), "w"))
    pid = program.pid
    if not check("the overlay shows", dd.wait_for(lambda: dd.overlay(pid) or program.poll() is not None)
                 and program.poll() is None):
        # Nothing else can be checked; say why.
        code = program.poll()
        program.kill()
        program.wait()
        print("the program %s; its output:" % ("ended with %r" % code if code is not None else
                                               "showed no window"), file=sys.stderr)
        sys.stderr.write(open(os.path.join(WORK, "log")).read())
        return 1
    check("accessibility bus reached", dd.wait_for(dd.app))
    # The overlay paints its text; a screen reader still reads it, and each tick's change.
    text = dd.wait_for(dd.overlay_text)
    check("a screen reader reads the overlay's text (%r)" % text,
          text is not None and text.split("\n")[0] == "日本" and text.count("\n") == 2)
    check("and hears each change", text is not None and
          dd.wait_for(lambda: (lambda now: now if now and now != text else None)(dd.overlay_text())))
    # The notification area arrives after the program.
    tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                             "request", "--height", "28", "--SetDockType", "true",
                             "--transparent", "false", "--tint", "0x333333"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check("the tray icon appears once a tray exists", dd.wait_for(lambda: dd.tray_icon(pid)))

        # Each entry opens the dialog on its tab; Escape closes it.
        for entry, tab in ((dd.MENU_ENTRIES[0], dd.GENERAL_TAB), (dd.MENU_ENTRIES[1], dd.DISPLAY_TAB)):
            dlg = opened_dialog(pid, entry)
            if check("the dialog opens from %s" % entry, dlg):
                shown = dd.wait_for(lambda: dd.selected_tab(dlg))
                check("on the tab %s (got %s)" % (tab, shown), shown == tab)
                screenshot("dialog-tab%d.png" % (0 if tab == dd.GENERAL_TAB else 1))
                check("Escape closes it", dd.close_dialog_with_escape(pid))

        # The menu answers while the dialog is open: an entry switches that dialog's tab and
        # raises it over a window that covers it; its edit and its first snapshot stay.
        before = x11.geometry(dd.overlay(pid))
        dlg = opened_dialog(pid, dd.MENU_ENTRIES[1])
        spin = dd.wait_for(lambda: dd.find(dlg, "spin button", "フォントサイズ:")) if dlg else None
        wid = dd.wait_for(lambda: x11.dialog_window(pid)) if spin else None
        if check("the dialog with its font size field is there", wid):
            spin.queryValue().currentValue = 60.0
            wide = lambda: (lambda g: g and g[2] > before[2] + 20)(x11.geometry(dd.overlay(pid)))
            check("the edit shows on the overlay", dd.wait_for(wide))
            x, y, w, h = x11.geometry(wid)
            cover = subprocess.Popen(["xlogo", "-title", "cover", "-geometry",
                                      "%dx%d+%d+%d" % (w, h, x, y)], stderr=subprocess.DEVNULL)
            try:
                cover_wid = dd.wait_for(lambda: next(iter(
                    x11.sh("xdotool", "search", "--onlyvisible", "--name", "^cover$").split()), None))
                cover_wid = int(cover_wid) if cover_wid else 0
                check("another window covers the dialog",
                      dd.wait_for(lambda: x11.above(cover_wid, wid)))
                check("the menu opens while the dialog is open", choose(pid, dd.MENU_ENTRIES[0]))
                check("the open dialog shows the general tab",
                      dd.wait_for(lambda: dd.selected_tab(dlg) == dd.GENERAL_TAB))
                check("it comes to the front", dd.wait_for(lambda: x11.above(wid, cover_wid)))
                screenshot("dialog-raised.png")
                check("no second dialog opens", x11.dialog_windows(pid) == [wid])
                check("the edit stays in the dialog", spin.queryValue().currentValue == 60.0)
                check("and on the overlay", wide())
            finally:
                cover.kill()
                cover.wait()
            check("Escape closes it", dd.close_dialog_with_escape(pid))
            check("the settings from before the first opening come back",
                  dd.wait_for(lambda: x11.geometry(dd.overlay(pid)) == before))

        # An edit previews on the overlay; Escape restores it; Save keeps it.
        before = x11.geometry(dd.overlay(pid))
        written = open(SETTINGS, "rb").read()
        wider = lambda: (lambda g: g and g[2] > before[2] + 20)(x11.geometry(dd.overlay(pid)))
        for finish in ("escape", "save"):
            dlg = opened_dialog(pid, dd.MENU_ENTRIES[1])
            spin = dd.wait_for(lambda: dd.find(dlg, "spin button", "フォントサイズ:")) if dlg else None
            if not check("the font size field is there", spin):
                continue
            spin.queryValue().currentValue = 60.0
            check("the edit shows on the overlay at once", dd.wait_for(wider))
            if finish == "escape":
                check("Escape closes the dialog", dd.close_dialog_with_escape(pid))
                check("Escape restores the overlay",
                      dd.wait_for(lambda: x11.geometry(dd.overlay(pid)) == before))
                check("and writes nothing", open(SETTINGS, "rb").read() == written)
            else:
                dd.press(dd.find(dlg, "push button", "設定を保存して閉じる (Save)"))
                check("Save closes the dialog", dd.wait_for(lambda: dd.dialog() is None))
                check("Save keeps the overlay", wider())
                check("Save writes the font size",
                      dd.wait_for(lambda: b'"font_size": 60' in open(SETTINGS, "rb").read()))

        # Exit ends the program with code 0.
        written = open(SETTINGS, "rb").read()
        choose(pid, dd.MENU_ENTRIES[2])
        try:
            code = program.wait(60)
        except subprocess.TimeoutExpired:
            code = None
        check("Exit ends the program with code 0 (got %r)" % code, code == 0)
        check("Exit writes nothing", open(SETTINGS, "rb").read() == written)
    finally:
        if program.poll() is None:
            program.kill()
        tray.kill()
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


sys.exit(main())
