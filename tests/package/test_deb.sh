#!/usr/bin/env bash
# Builds the .deb of a packaged build, installs it into this machine with dpkg, starts the
# installed program as the desktop's application menu would, has it write its logon start
# entry through the settings dialog, and removes the package.
# Runs under with_xvfb.sh, as root. Exits 77 (skipped) when it cannot install packages or
# when a tessarine package is already installed, which it would otherwise replace.
# Usage: test_deb.sh SOURCE_DIR PACKAGE_BUILD_DIR DEVELOPMENT_TESSARINE
set -euo pipefail
src=$(cd "$1" && pwd) pkg_build=$2 dev_bin=$3
skip() { echo "SKIP: $*"; exit 77; }

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || skip "installing a package needs root or sudo without a password"
  as_root=(sudo -n)
fi
# One package test at a time on this machine: they install the same package. Taken before
# the package is looked for, so two runs of the suite (a soak beside CI) take turns here
# instead of one finding the other's package and skipping.
lock=/run/lock/tessarine-package-deb.lock
[ -d /run/lock ] || lock=/var/lock/tessarine-package-deb.lock
exec 9>>"$lock" || skip "cannot open $lock"
flock -w 1500 9 || { echo "FAIL: another run held $lock for 25 minutes" >&2; exit 1; }
package_status() { dpkg-query -W -f='${Status}' tessarine 2>/dev/null || true; }
case "$(package_status)" in
  "" | *not-installed) ;;
  *) skip "a tessarine package is installed here; remove it (dpkg --purge tessarine) to run this test" ;;
esac

work=$(mktemp -d)
pids=()
installed=0
cleanup() {
  # Only what still runs: an ended process's pid may be another test's by now.
  kill $(jobs -rp) 2>/dev/null || true
  for p in $(installed_pids 2>/dev/null); do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ "$installed" -eq 1 ] && "${as_root[@]}" dpkg --purge tessarine >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else echo "FAIL: $1" >&2; failed=$((failed + 1)); fi
}

# The package, as the README builds it: the "packaged" preset, then cpack.
echo "building the package in $pkg_build"
(cd "$src" && cmake --preset packaged -B "$pkg_build" >"$work/configure.log") ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$pkg_build" -j"$(nproc)" >"$work/build.log" || { tail -50 "$work/build.log" >&2; exit 1; }
rm -f "$pkg_build"/tessarine_*.deb
(cd "$pkg_build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$pkg_build"/tessarine_*.deb)

check "the package depends on the Qt libraries it links" \
  grep -q 'libqt6widgets6' <(dpkg-deb -f "$deb" Depends)
check "the package depends on the fonts of its texts" grep -q \
  'fonts-liberation2, fonts-noto-cjk, fonts-noto-color-emoji' <(dpkg-deb -f "$deb" Depends)
check "the package depends on Qt's Japanese texts" \
  grep -qw 'qt6-translations-l10n' <(dpkg-deb -f "$deb" Depends)

# Debian's policy checks: every error and every warning fails.
lintian_ok() {
  local rc=0
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || rc=$?
  grep -v 'running with root privileges' "$work/lintian.log" >&2 || true
  return "$rc"
}
check "lintian finds no error and no warning in the package" lintian_ok
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tessarine/changelog.gz |
  gzip -dc >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
check "the changelog's latest entry is the package's version ($changelog_version)" \
  test "$changelog_version" = "$(dpkg-deb -f "$deb" Version)"

dpkg_waiting() {  # dpkg ARGS...: waits while another dpkg or apt holds its lock
  local out i
  for i in $(seq 120); do
    if out=$("${as_root[@]}" dpkg "$@" 2>&1); then return 0; fi
    grep -qi 'lock' <<<"$out" || { echo "$out" >&2; return 1; }
    sleep 5
  done
  echo "$out" >&2
  return 1
}

installed=1
dpkg_waiting -i "$deb"
check "dpkg reports the package installed" test "$(package_status)" = "install ok installed"
dpkg-query -L tessarine >"$work/files"

program=/usr/lib/tessarine/tessarine
check "the program lies in its own folder" test -x "$program"
check "its two icons lie beside it" test -f /usr/lib/tessarine/icon.ico -a -f /usr/lib/tessarine/icon.png
check "bin/tessarine is a link to it" test -L /usr/bin/tessarine -a "$(readlink -f /usr/bin/tessarine)" = "$program"
entry=/usr/share/applications/tessarine.desktop
check "the desktop entry is valid" desktop-file-validate "$entry"
field() { sed -n "s/^$1=//p" "$entry" | head -n1; }
check "the entry is in the Utility and Clock categories" test "$(field Categories)" = "Utility;Clock;"
check "the entry's icon is in the hicolor theme at 256 px" test "$(field Icon)" = tessarine -a \
  "$(identify -format '%wx%h' /usr/share/icons/hicolor/256x256/apps/tessarine.png 2>/dev/null)" = 256x256
exec_line=$(field Exec)
check "the entry starts the installed program (Exec=$exec_line)" \
  test "$(readlink -f "$(command -v "$exec_line")")" = "$program"

# A user of the desktop: a home and settings of their own, a notification area, and a
# working directory without icons, so an icon on show came from the program's own folder.
export HOME=$work/home APPDATA=$work/appdata TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$TMPDIR" "$XDG_CONFIG_HOME" "$work/empty"
settings=$APPDATA/Tessarine/clock_settings.json
autostart=$XDG_CONFIG_HOME/autostart/Tessarine.desktop

# A D-Bus session of its own with the accessibility bus, through which package_driver.py
# finds the tray menu and the dialog; without a StatusNotifier host on it the tray icon
# docks in the X notification area below.
export XDG_RUNTIME_DIR=$work/run QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# A child of this shell, so that the clean-up ends and reaps it.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 600); do [ -s "$work/bus" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
# Qt joins the accessibility bus but does not start it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
driver() {  # with the drivers' shared modules, in tests/e2e
  PYTHONPATH=$src/tests/e2e /usr/bin/python3 -B "$src/tests/package/package_driver.py" "$@"
}
trayer --edge top --align right --widthtype request --height 28 --SetDockType true \
  --transparent false --tint 0x333333 >/dev/null 2>&1 &
pids+=($!)

started=""
start() {  # start LOG COMMAND...: runs the command from the folder without icons
  (cd "$work/empty" && exec "${@:2}" >"$1" 2>&1) &
  started=$!
  pids+=("$started")
}
stop() {  # stop PID: ends it and waits until it is gone (it may be no child of this shell)
  local i
  # Only a job of this shell that still runs, or the installed program: an ended
  # process's pid may be another test's by now.
  [[ " $(jobs -rp | tr '\n' ' ') " == *" $1 "* ]] ||
    [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$program" ] || return 0
  kill "$1" 2>/dev/null || return 0
  wait "$1" 2>/dev/null || true
  for i in $(seq 600); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
}

# The program's window that the notification area embedded (its parent is not the root).
tray_window() {
  local root w parent i
  root=$(xwininfo -root | awk '/Window id:/{print $4}')
  for i in $(seq 600); do
    for w in $(xdotool search --pid "$1" 2>/dev/null); do
      parent=$(xwininfo -tree -id "$w" 2>/dev/null | awk '/Parent window id:/{print $4}')
      if [ -n "$parent" ] && [ $((parent)) -ne $((root)) ]; then echo "$w"; return 0; fi
    done
    sleep 0.1
  done
  return 1
}
# Pixels of the icon's blue face in the program's tray window, found anew each time: Qt may
# dock its icon in a new window (seen under load). Fails when it had no picture. xwd, not
# `import -window`: given a window that has just gone, import grabs the server and waits for
# a click to choose another, which holds the whole display.
icon_pixels() {
  local w
  w=$(tray_window "$1") || return 1
  xwd -silent -id "$w" 2>/dev/null | convert xwd:- -fuzz 15% -fill black +opaque '#2563eb' \
    -fill white -opaque '#2563eb' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
shows_icon() {  # shows_icon PID: waits until the program's tray icon is painted
  local i n
  for i in $(seq 300); do
    n=$(icon_pixels "$1") && [ "$n" -ge 50 ] && return 0
    sleep 0.2
  done
  return 1
}

# Control: a development build looks in the working directory, so from this one it finds
# no icon; the same observation must then tell the installed program apart.
mkdir -p "$work/tmp-dev"
start "$work/dev.log" env TMPDIR="$work/tmp-dev" APPDATA="$work/appdata-dev" "$dev_bin"
dev=$started
dev_window=$(tray_window "$dev") || true
check "control: the development build docks in the notification area" test -n "$dev_window"
kill -0 "$dev" 2>/dev/null || { echo "the development build has ended; its output:" >&2; cat "$work/dev.log" >&2; }
driver "$dev" show >"$work/dev-dialog.log" || true
check "control: its settings dialog opens, without a window icon" \
  grep -qx 'window icon: none' "$work/dev-dialog.log"
# By now the tray has long painted the slot, which shows nothing of the icon.
# A window that went as it was pictured is looked for again.
dev_pixels=""
for _ in $(seq 10); do dev_pixels=$(icon_pixels "$dev") && break; dev_pixels=""; sleep 0.2; done
check "control: from a folder without icons its tray slot shows no icon (${dev_pixels:-no picture})" \
  test -n "$dev_pixels" -a "${dev_pixels:-0}" -lt 50
check "and it reports nothing about the missing icon" bash -c "! grep -q 'No Icon set' '$work/dev.log'"
stop "$dev"

start "$work/installed.log" "$exec_line"
app=$started
if tray_window "$app" >/dev/null; then
  check "the installed program shows its icon in the notification area" shows_icon "$app"
else
  check "the installed program docks in the notification area" false
fi
check "and reports no missing icon" bash -c "! grep -q 'No Icon set' '$work/installed.log'"
check "it keeps running" kill -0 "$app"
for _ in $(seq 300); do [ -s "$settings" ] && break; sleep 0.1; done
check "it writes the user's settings file" test -s "$settings"

# Logon start: a Save with "PC起動時に自動で起動する" on writes the entry with the
# installed path, and the desktop can start the program from it.
driver "$app" save on >"$work/save-on.log" || cat "$work/save-on.log" >&2
icon=$(sed -n 's/^window icon: //p' "$work/save-on.log")
check "the installed program's dialog has a window icon (got ${icon:-nothing})" \
  grep -qx '[0-9]\+x[0-9]\+' <<<"$icon"
check "Save with the option on stores it" grep -q '"autostart": true' "$settings"
check "and writes the logon start entry" test -f "$autostart"
entry_field() { sed -n "s/^$1=//p" "$autostart" | head -n1; }
check "its Exec is the installed program, quoted (Exec=$(entry_field Exec))" \
  test "$(entry_field Exec)" = "\"$program\""
check "its TryExec is the installed program" test "$(entry_field TryExec)" = "$program"
check "the logon start entry is valid" desktop-file-validate "$autostart"
cp "$autostart" "$work/left-behind.desktop"
stop "$app"

# With the option on, a start puts the entry right: removed (as a reinstall leaves it) or
# naming a program moved away.
entry_is_right() {  # waits until the entry is the one Save wrote
  local i
  for i in $(seq 600); do cmp -s "$autostart" "$work/left-behind.desktop" && return 0; sleep 0.1; done
  return 1
}
for how in removed moved; do
  rm -f "$autostart"
  [ "$how" = moved ] && sed "s|$program|/opt/moved/tessarine|" "$work/left-behind.desktop" >"$autostart"
  check "control: the entry is $how" bash -c "! cmp -s '$autostart' '$work/left-behind.desktop'"
  start "$work/restore-$how.log" "$exec_line"
  check "a start with the option on writes the $how entry again" entry_is_right
  stop "$started"
done

# The program a session starts at logon from that entry.
(cd "$work/empty" && exec gio launch "$autostart" >"$work/gio.log" 2>&1) || true
installed_pids() {  # the running clocks of the installed program, not its request processes
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$program" ] || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -q '^TESSARINE_REQUEST_FOR=' && continue
    echo "${p#/proc/}"
  done
  return 0
}
app=""
for _ in $(seq 600); do
  app=$(installed_pids | head -n1)
  [ -n "$app" ] && break
  sleep 0.1
done
check "the entry starts the installed program" test -n "$app"
if [ -n "$app" ]; then
  pids+=("$app")
  check "which docks in the notification area" tray_window "$app" >/dev/null
  driver "$app" save off >"$work/save-off.log" || cat "$work/save-off.log" >&2
  check "Save with the option off stores it" grep -q '"autostart": false' "$settings"
  check "and removes the logon start entry" test ! -e "$autostart"
fi
stop "$app"
# With the option off, a start writes none.
start "$work/restore-off.log" "$exec_line"
check "a start with the option off docks in the notification area" tray_window "$started" >/dev/null
check "and writes no logon start entry" test ! -e "$autostart"
stop "$started"
settings_before=$(sha1sum <"$settings")

# Removal: every file of the package goes, the user's settings stay.
dpkg_waiting --purge tessarine
installed=0
check "dpkg reports the package gone" bash -c '! dpkg-query -W -f="\${Status}" tessarine 2>/dev/null | grep -q installed'
leftovers=()
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -d "$path" ] && [ ! -L "$path" ] && continue  # shared folders such as /usr/bin stay
  leftovers+=("$path")
done <"$work/files"
check "no file of the package is left (${leftovers[*]:-none})" test ${#leftovers[@]} -eq 0
check "the program's folder is gone" test ! -e /usr/lib/tessarine
check "the user's settings are kept as they were" test "$(sha1sum <"$settings")" = "$settings_before"
# A package cannot reach into its users' homes: an entry left there must start nothing.
check "control: the entry left behind names the removed program" \
  grep -qx "TryExec=$program" "$work/left-behind.desktop"
check "a logon start entry left behind starts nothing" \
  bash -c "! gio launch '$work/left-behind.desktop' >/dev/null 2>&1"
check "and no program runs" test -z "$(installed_pids)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
