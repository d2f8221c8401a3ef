#!/usr/bin/env bash
# The Windows installer under Wine: install, start from the shortcut, logon start and Save,
# upgrade to a newer build while the clock runs (and the clock back), uninstall, reinstall,
# a silent upgrade without the restart, and what stays. Runs under with_xvfb.sh.
# Usage: test_windows_installer.sh MSI STAGE VERSION
#   MSI:   the installer scripts/windows_cross.sh made; STAGE: the folder it was made from,
#   from which this test makes two newer builds (the patch number one and two higher) to
#   upgrade to.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
msi=$(realpath -m "$1") stage=$(realpath -m "$2") version=$3
if [ ! -f "$msi" ]; then
  # CI makes the Windows build first; there its absence is a failure.
  if [ -n "${CI:-}" ]; then echo "no installer $msi" >&2; exit 1; fi
  echo "no installer $msi (bash scripts/windows_cross.sh makes it); skipped"
  exit 77
fi
. "$here/wine_session.sh"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine_session wixl trayer

IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1)) newest=$major.$minor.$((patch + 2))
bash "$repo/scripts/windows_msi.sh" "$stage" "$newer" "$work/newer.msi"
bash "$repo/scripts/windows_msi.sh" "$stage" "$newest" "$work/newest.msi"
x86_64-w64-mingw32-gcc -O1 -Wall -Wextra -municode -o "$work/shortcut_probe.exe" \
  "$here/shortcut_probe.c" -lole32 -luuid

# A notification area for the tray icon, before the program starts. It keeps one width: Wine
# tracks the tray's window as a foreign one and, when the tray grows as the icon docks, may keep
# its first place (2 pixels wide), which leaves the icon deaf to clicks.
trayer --edge top --align right --widthtype pixel --width 48 --height 28 --SetDockType true \
  --transparent false --tint 0x333333 >/dev/null 2>&1 &

# windows_driver.py lies beside the driver, the shared X helpers (x11.py) in tests/e2e.
PYTHONPATH=$here/.. python3 -B "$here/installer_driver.py" "$work" "$work/base" \
  "$work/win_probe.exe" "$work/shortcut_probe.exe" "$msi" "$work/newer.msi" "$work/newest.msi" \
  "$version" "$newer" "$newest"
