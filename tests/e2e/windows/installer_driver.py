"""The Windows installer under Wine, as a user meets it: install, start from the Start-menu
shortcut, tick the logon start and Save, upgrade to a newer build while the clock runs (the
clock comes back), uninstall, reinstall (the clock puts its logon start back), upgrade
silently without the restart; then what is left. Uses windows_driver's Wine prefixes and
dialog steps.

Started by test_windows_installer.sh on a private X server with a notification area.

Usage: installer_driver.py WORK BASE_PREFIX PROBE_EXE SHORTCUT_PROBE_EXE MSI NEWER_MSI
                           NEWEST_MSI VERSION NEWER_VERSION NEWEST_VERSION
"""
import filecmp
import glob
import os
import re
import subprocess
import sys
import time

import checks
import windows_driver as wd
from checks import check
from windows_driver import wait_for

(wd.WORK, wd.BASE_PREFIX, wd.PROBE, SHORTCUT_PROBE, MSI, NEWER_MSI, NEWEST_MSI, VERSION,
 NEWER_VERSION, NEWEST_VERSION) = sys.argv[1:11]
wd.SHOTS = ""
UNINSTALL_KEYS = (r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall",
                  r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall")
PORTABLE_EXE = r"C:\Program Files\Tessarine\tessarine.exe"
REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


def stripped(path):
    """True when the binary has no debug sections left and names its .debug file."""
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", path], capture_output=True,
                         text=True, timeout=60).stdout
    return ".debug_" not in out and ".gnu_debuglink" in out


def qt_source_note_holds(folder):
    """The Qt patches we build with, and the note naming the exact qt6-base source."""
    version = subprocess.run(["dpkg-query", "-W", "-f=${source:Version}", "qt6-base-dev"],
                             capture_output=True, text=True, timeout=60).stdout.strip()
    patches = sorted(glob.glob(os.path.join(REPO, "scripts", "qt-patches", "*.patch")))
    shipped = os.path.join(folder, "licenses", "Qt", "patches")
    try:
        with open(os.path.join(folder, "licenses", "Qt", "SOURCE.txt"), encoding="utf-8") as f:
            note = f.read()
    except OSError:
        return False
    if not (version and patches and "qt6-base " + version in note and
            "scripts/windows-qt.sh" in note):
        return False
    names = [os.path.basename(p) for p in patches]
    return (sorted(os.listdir(shipped)) == names and
            all(filecmp.cmp(p, os.path.join(shipped, n), shallow=False)
                for p, n in zip(patches, names)))


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Installed:
    """Where the installer puts things in a prefix, as Linux paths and as Windows sees them."""

    def __init__(self, w):
        users = os.path.join(w.prefix, "drive_c", "users")
        user = next(u for u in os.listdir(users)
                    if os.path.isdir(os.path.join(users, u, "AppData", "Local")))
        home = os.path.join(users, user, "AppData")
        self.folder = os.path.join(home, "Local", "Programs", "Tessarine")
        self.exe = "C:\\users\\%s\\AppData\\Local\\Programs\\Tessarine\\tessarine.exe" % user
        self.shortcut = os.path.join(home, "Roaming", "Microsoft", "Windows", "Start Menu",
                                     "Programs", "Tessarine.lnk")
        self.shortcut_win = ("C:\\users\\%s\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"
                             "\\Programs\\Tessarine.lnk" % user)


def clocks(w):
    """The running tessarine.exe processes: (pid, full image path) each."""
    out = w.wine(wd.PROBE, "processes", "tessarine.exe").stdout.decode("utf-8", "replace")
    return [tuple(line.rstrip("\r").split(" ", 2)[1:]) for line in out.splitlines()
            if line.startswith("process ")]


def installed_clock(w, where):
    """The pid of the one clock that runs from the installed program and shows its clock,
    else None."""
    running = clocks(w)
    if (len(running) == 1 and running[0][1].lower() == where.exe.lower() and w.overlays()):
        return running[0][0]
    return None


def comes_back(w, where, what, settings):
    """After an installation that ended the clock: it runs again, from the installed
    program, with the settings file as it was. Its pid, else None."""
    pid = wait_for(lambda: installed_clock(w, where))
    check("%s starts the installed clock again (running: %r)" % (what, clocks(w)), pid)
    check("and leaves the settings as they were", w.read_settings() == settings)
    return pid


def msiexec(w, *args):
    started = time.monotonic()
    code = w.wine("msiexec", *args, "/qn").returncode
    print("msiexec %s: %d in %.1f s" % (" ".join(args), code, time.monotonic() - started),
          flush=True)
    return code


def summary(entries):
    return [(e.get("DisplayVersion"), e.get("Publisher"), e.get("InstallLocation"))
            for e in entries]


def apps_entries(w):
    """The Apps & features entries named Tessarine: a dict of their values each."""
    found = []
    for key in UNINSTALL_KEYS:
        out = w.wine("reg", "query", key, "/s").stdout.decode("utf-8", "replace")
        for block in re.split(r"\r?\n(?=HKEY_)", out):
            values = dict(re.findall(r"^[ \t]+(\w+)[ \t]+REG_\w+[ \t]*(.*?)\r?$", block, re.M))
            if values.get("DisplayName") == "Tessarine":
                found.append(values)
    return found


def shortcut_target(w, where):
    out = w.wine(SHORTCUT_PROBE, where.shortcut_win).stdout.decode("utf-8", "replace")
    fields = dict(line.rstrip("\r").split(" ", 1) for line in out.splitlines() if " " in line)
    return fields.get("target"), fields.get("folder")


def start_from_shortcut(w, where):
    """Starts what the shortcut names, in its working folder; (process, overlays) once the
    clock shows, else (process, None)."""
    target, folder = shortcut_target(w, where)
    check("the shortcut starts %s in its folder (got %r, %r)" % (where.exe, target, folder),
          target == where.exe and (folder or "").rstrip("\\") == where.exe.rsplit("\\", 1)[0])
    if target != where.exe:
        return None, None
    program = w.start(target, where.folder)
    overlays = wait_for(lambda: w.overlays() or program.poll() is not None)
    shown = overlays and program.poll() is None
    check("the installed program shows its clock", shown)
    return program, overlays if shown else None


def ends(program, what):
    try:
        code = program.wait(wd.DEADLINE)
    except Exception:
        code = None
    check("%s ends the running clock (exit code %r)" % (what, code), code is not None)
    if code is None:
        program.kill()
        program.wait()


def main():
    started = time.monotonic()
    w = wd.Wine("installer")
    where = Installed(w)

    # Install: files, shortcut, Apps & features.
    check("msiexec /i installs without a word", msiexec(w, "/i", windows_path(MSI)) == 0)
    for rel in ("tessarine.exe", "Qt6Core.dll", "platforms/qwindows.dll",
                "translations/qtbase_ja.qm", "licenses/Qt/SOURCE.txt"):
        check("%s is installed in %%LOCALAPPDATA%%\\Programs\\Tessarine" % rel,
              os.path.isfile(os.path.join(where.folder, rel)))
    check("a shortcut in the user's Start menu", os.path.isfile(where.shortcut))
    for rel in ("tessarine.exe", "Qt6Core.dll", "libstdc++-6.dll", "platforms/qwindows.dll"):
        path = os.path.join(where.folder, rel)
        check("%s is stripped and names its debug file" % rel,
              os.path.isfile(path) and stripped(path))
    check("licenses/Qt carries our Qt patches and names the qt6-base source they apply to",
          qt_source_note_holds(where.folder))
    entries = apps_entries(w)
    check("one Apps & features entry, version %s, publisher Tessarine, in its folder (%r)"
          % (VERSION, summary(entries)),
          len(entries) == 1 and entries[0].get("DisplayVersion") == VERSION and
          entries[0].get("Publisher") == "Tessarine" and
          entries[0].get("InstallLocation", "").rstrip("\\") == where.exe.rsplit("\\", 1)[0])
    check("a first install starts no clock (running: %r)" % (clocks(w),), clocks(w) == [])

    # Start it as the Start menu would, tick the logon start and Save.
    program, overlays = start_from_shortcut(w, where)
    if not overlays:
        return wd.ended(w, program, "showed no clock") if program else None
    known = set(wd.visible("--pid", str(program.pid)))
    if not wd.save_logon_start(w, program, known, True, where.exe):
        return wd.ended(w, program, "showed no dialog or no Save button")
    settings = w.read_settings()

    # A newer build over it while the clock runs: the clock ends and comes back.
    check("msiexec /i of %s over it succeeds" % NEWER_VERSION,
          msiexec(w, "/i", windows_path(NEWER_MSI)) == 0)
    ends(program, "the upgrade")
    restarted = comes_back(w, where, "the upgrade", settings)
    entries = apps_entries(w)
    check("one Apps & features entry, now version %s (%r)" % (NEWER_VERSION, summary(entries)),
          len(entries) == 1 and entries[0].get("DisplayVersion") == NEWER_VERSION)
    check("the program and its shortcut are still there",
          os.path.isfile(os.path.join(where.folder, "tessarine.exe")) and
          os.path.isfile(where.shortcut))
    check("and the logon start, naming the installed program (%r)" % (w.run_value(),),
          w.run_value() == ("REG_SZ", '"%s"' % where.exe))
    # The older build over the newer one refuses and changes nothing.
    check("msiexec /i of %s over %s refuses" % (VERSION, NEWER_VERSION),
          msiexec(w, "/i", windows_path(MSI)) != 0)
    entries = apps_entries(w)
    check("and leaves version %s installed (%r)" % (NEWER_VERSION, summary(entries)),
          len(entries) == 1 and entries[0].get("DisplayVersion") == NEWER_VERSION and
          os.path.isfile(os.path.join(where.folder, "tessarine.exe")))
    check("and its clock running (%r, was %r)" % (clocks(w), restarted),
          restarted is not None and installed_clock(w, where) == restarted)

    # Uninstall while the clock runs: it ends and nothing starts.
    check("msiexec /x removes it", msiexec(w, "/x", windows_path(NEWER_MSI)) == 0)
    check("the uninstall ends the clock and starts none (running: %r)" % (clocks(w),),
          wait_for(lambda: clocks(w) == []))
    check("the program's folder is gone (%r)" % (os.listdir(where.folder)
                                                 if os.path.isdir(where.folder) else None,),
          not os.path.exists(where.folder))
    check("the shortcut is gone", not os.path.exists(where.shortcut))
    check("the Apps & features entry is gone", apps_entries(w) == [])
    check("the Run value Tessarine is gone (%r)" % (w.run_value(),), w.run_value() is None)
    check("the settings in %APPDATA%\\Tessarine stay as they were",
          settings is not None and w.read_settings() == settings)

    # Reinstalled, the clock's first start puts back the logon start its settings ask for.
    check("msiexec /i installs it again", msiexec(w, "/i", windows_path(MSI)) == 0)
    check("and starts no clock (running: %r)" % (clocks(w),), clocks(w) == [])
    program, overlays = start_from_shortcut(w, where)
    ours = ("REG_SZ", '"%s"' % where.exe)
    check("its start writes the Run value again, naming it (%r)" % (w.run_value(),),
          wait_for(lambda: w.run_value() == ours))
    check("and leaves the settings as they were", w.read_settings() == settings)

    # An upgrade with a logon start that names another copy: the clock that comes back has
    # the user's own settings, so it makes the logon start its own again.
    w.wine("reg", "add", wd.RUN_KEY, "/v", "Tessarine", "/t", "REG_SZ", "/d",
           '"%s"' % PORTABLE_EXE, "/f")
    check("msiexec /i of %s over it succeeds" % NEWER_VERSION,
          msiexec(w, "/i", windows_path(NEWER_MSI)) == 0)
    if program:
        ends(program, "the upgrade")
    comes_back(w, where, "the upgrade", settings)
    check("with the user's settings: it names itself in the Run value again (%r)"
          % (w.run_value(),), wait_for(lambda: w.run_value() == ours))

    # A silent upgrade told not to start it: the clock ends and stays ended.
    check("msiexec /i of %s with TESSARINE_NO_RESTART=1 succeeds" % NEWEST_VERSION,
          msiexec(w, "/i", windows_path(NEWEST_MSI), "TESSARINE_NO_RESTART=1") == 0)
    check("it ends the clock and starts none (running: %r)" % (clocks(w),),
          wait_for(lambda: clocks(w) == []))
    entries = apps_entries(w)
    check("and installs version %s (%r)" % (NEWEST_VERSION, summary(entries)),
          len(entries) == 1 and entries[0].get("DisplayVersion") == NEWEST_VERSION)
    check("msiexec /x of %s removes it" % NEWEST_VERSION,
          msiexec(w, "/x", windows_path(NEWEST_MSI)) == 0)
    check("the settings stay as they were", w.read_settings() == settings)

    # A logon start that names another copy (the portable ZIP's) is that copy's.
    msiexec(w, "/i", windows_path(MSI))
    w.wine("reg", "add", wd.RUN_KEY, "/v", "Tessarine", "/t", "REG_SZ", "/d",
           '"%s"' % PORTABLE_EXE, "/f")
    msiexec(w, "/x", windows_path(MSI))
    check("an uninstall leaves a Run value that names another copy (%r)" % (w.run_value(),),
          w.run_value() == ("REG_SZ", '"%s"' % PORTABLE_EXE) and
          not os.path.exists(where.folder))
    w.stop()
    print("%d passed, %d failed in %.0f s" % (checks.passed, checks.failed,
                                             time.monotonic() - started))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    main_result = main()
    sys.exit(main_result if main_result is not None else 1)
