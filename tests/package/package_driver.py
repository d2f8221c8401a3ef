"""Opens the settings dialog of a running program from its tray icon, as a user would.

Usage: package_driver.py PID show        opens the dialog and closes it with Escape
       package_driver.py PID save on|off sets "PC起動時に自動で起動する" and presses Save
Either way it first prints the dialog's window icon: "window icon: WxH" or "window icon:
none". Exits 0 when everything could be done. Runs in the program's D-Bus session, with
tests/e2e (the drivers' shared modules) on PYTHONPATH.
"""
import sys

import pyatspi

import desktop_driver as dd
import x11

AUTOSTART = "PC起動時に自動で起動する"
SAVE = "設定を保存して閉じる (Save)"


def fail(what):
    print("FAIL:", what, file=sys.stderr, flush=True)
    return 1


def main(pid, mode, wanted=None):
    dd.connect()
    if not dd.wait_for(dd.app):
        return fail("the program is not on the accessibility bus")
    dlg = dd.open_dialog(pid)
    if not dlg:
        return fail("the dialog does not open from the tray menu")
    wid = dd.wait_for(lambda: x11.dialog_window(pid))
    if not wid:
        return fail("the dialog has no window")
    # Qt sets the icon before it maps the window, so what shows now is what it has.
    size = x11.window_icon_size(wid)
    print("window icon: " + ("%dx%d" % size if size else "none"), flush=True)

    if mode == "show":
        return 0 if dd.close_dialog_with_escape(pid) else fail("Escape does not close the dialog")

    check = dd.wait_for(lambda: dd.find(dlg, "check box", AUTOSTART))
    if not check:
        return fail("no check box %s" % AUTOSTART)
    ticked = lambda: dd.has_state(check, pyatspi.STATE_CHECKED)
    if ticked() != wanted:
        dd.press(check)
        if not dd.wait_for(lambda: ticked() == wanted):
            return fail("the check box does not follow")
    save = dd.find(dlg, "push button", SAVE)
    if not save:
        return fail("no button %s" % SAVE)
    dd.press(save)
    return 0 if dd.wait_for(lambda: dd.dialog() is None) else fail("Save does not close the dialog")


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) == 2 and args[1] == "show":
        sys.exit(main(int(args[0]), "show"))
    if len(args) == 3 and args[1] == "save" and args[2] in ("on", "off"):
        sys.exit(main(int(args[0]), "save", args[2] == "on"))
    sys.exit(__doc__)
