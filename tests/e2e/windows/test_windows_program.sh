#!/usr/bin/env bash
# The Windows build under Wine, end to end: the overlay and its window styles, a second
# start, the tray menu, the dialog's tabs, preview, Escape, Save with the Run key, Exit; then
# both screens of a nested server. Runs under with_xvfb.sh. Keeps the README's pictures of
# the Windows build in SHOTS_DIR when one is given.
# Usage: test_windows_program.sh WINDOWS_DIR [SHOTS_DIR]
#   WINDOWS_DIR: the folder a Windows user runs (tessarine.exe with its DLLs), as
#   scripts/windows_cross.sh lays it out; TESSARINE_WINDOWS_DIR overrides it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win_dir=${TESSARINE_WINDOWS_DIR:-$1}
shots=${2:-}
if [ ! -f "$win_dir/tessarine.exe" ]; then
  # CI makes the Windows build first; there its absence is a failure.
  if [ -n "${CI:-}" ]; then echo "no Windows build in $win_dir" >&2; exit 1; fi
  echo "no Windows build in $win_dir (bash scripts/windows_cross.sh makes it); skipped"
  exit 77
fi
. "$here/wine_session.sh"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine_session Xephyr trayer xcompmgr hsetroot
[ -n "$shots" ] && mkdir -p "$shots"
# The program unpacked where a user would put it.
mkdir -p "$work/base/drive_c/Program Files/Tessarine"
cp -r "$win_dir"/. "$work/base/drive_c/Program Files/Tessarine/"

# A desktop: a wallpaper, a compositor for the overlay's translucency, a notification area
# at the top, all before the program starts (Wine docks its icons in a tray that exists).
# The area keeps one width: Wine tracks the tray's window as a foreign one and, when the tray
# grows as the icon docks, may keep its first place, which leaves the icon deaf to clicks.
read -r sw sh_ < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
convert -size "${sw}x${sh_}" gradient:'#35577d'-'#8aa9c9' "$work/wallpaper.png"
hsetroot -fill "$work/wallpaper.png" >/dev/null
xcompmgr >/dev/null 2>&1 &
trayer --edge top --align right --widthtype pixel --width 48 --height 28 --SetDockType true \
  --transparent false --tint 0x333333 >/dev/null 2>&1 &

# The drivers' shared X helpers (x11.py) are in tests/e2e.
PYTHONPATH=$here/.. python3 -B "$here/windows_driver.py" "$work" "$work/base" \
  "$work/win_probe.exe" "$shots"
