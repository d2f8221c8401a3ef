#!/usr/bin/env bash
# Builds the .deb of a packaged build, installs it into this machine with dpkg, starts the
# installed program as the desktop's application menu would, and removes the package.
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
package_status() { dpkg-query -W -f='${Status}' tessarine 2>/dev/null || true; }
case "$(package_status)" in
  "" | *not-installed) ;;
  *) skip "a tessarine package is installed here; remove it (dpkg --purge tessarine) to run this test" ;;
esac

work=$(mktemp -d)
pids=()
installed=0
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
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

# One package test at a time on this machine: they install the same package.
exec 9>/tmp/tessarine-package-test.lock
flock -w 1800 9 || { echo "another package test holds the lock" >&2; exit 1; }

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
export HOME=$work/home APPDATA=$work/appdata TMPDIR=$work/tmp
unset DBUS_SESSION_BUS_ADDRESS  # the tray icon docks in the X notification area below
mkdir -p "$HOME" "$TMPDIR" "$work/empty"
settings=$APPDATA/Tessarine/clock_settings.json
trayer --edge top --align right --widthtype request --height 28 --SetDockType true \
  --transparent false --tint 0x333333 >/dev/null 2>&1 &
pids+=($!)

started=""
start() {  # start LOG COMMAND...: runs the command from the folder without icons
  (cd "$work/empty" && exec "${@:2}" >"$1" 2>&1) &
  started=$!
  pids+=("$started")
}
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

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
# Pixels of the icon's blue face in a window.
icon_pixels() {
  import -window "$1" png:- 2>/dev/null | convert png:- -fuzz 15% -fill black +opaque '#2563eb' \
    -fill white -opaque '#2563eb' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}
shows_icon() {  # shows_icon WINDOW: waits until the tray icon is painted
  local i
  for i in $(seq 300); do
    [ "$(icon_pixels "$1")" -ge 50 ] && return 0
    sleep 0.2
  done
  return 1
}

# Control: a development build looks in the working directory, so from this one it finds
# no icon; the same observation must then tell the installed program apart.
mkdir -p "$work/tmp-dev"
start "$work/dev.log" env TMPDIR="$work/tmp-dev" APPDATA="$work/appdata-dev" "$dev_bin"
dev=$started
check "control: the development build docks in the notification area" tray_window "$dev" >/dev/null
check "control: from a folder without icons it has none" grep -q 'No Icon set' "$work/dev.log"
stop "$dev"

start "$work/installed.log" "$exec_line"
app=$started
if icon_window=$(tray_window "$app"); then
  check "the installed program shows its icon in the notification area" shows_icon "$icon_window"
else
  check "the installed program docks in the notification area" false
fi
check "and reports no missing icon" bash -c "! grep -q 'No Icon set' '$work/installed.log'"
check "it keeps running" kill -0 "$app"
for _ in $(seq 300); do [ -s "$settings" ] && break; sleep 0.1; done
check "it writes the user's settings file" test -s "$settings"

# TO DO once the settings dialog is in: a Save with "PC起動時に自動で起動する" on writes the
# logon start entry with the installed path (/usr/lib/tessarine/tessarine), and that entry
# starts the installed program. Not checked yet.
echo "NOT CHECKED YET: logon start from the installed location (needs the settings dialog)"

stop "$app"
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

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
