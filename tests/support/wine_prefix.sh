#!/usr/bin/env bash
# Makes the Wine prefix that one run of the Windows tests shares (wineboot is slow), fresh
# each run so no registry value or file of an earlier run is seen, with Wine's desktop held
# up by wine_desktop_holder.exe for the whole run. With --stop, ends its server, and with it
# the holder, once the tests are done.
# Usage: wine_prefix.sh PREFIX HOLDER_EXE | wine_prefix.sh PREFIX --stop
set -euo pipefail
prefix=$1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ "${2:-}" = --stop ]; then
  wineserver -k 2>/dev/null || true
  exit 0
fi
holder=${2:?usage: wine_prefix.sh PREFIX HOLDER_EXE | PREFIX --stop}
for tool in wine wineboot wineserver; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/setup.sh --windows)" >&2; exit 1; }
done
source "$(dirname "${BASH_SOURCE[0]}")/wine_boot.sh"
boot_wine_prefix "$prefix.log"
wineserver -w
# One server for the whole run, kept until --stop; its TZ (as the tests' own, see
# wine_test.sh) is the Windows time zone of the run.
TZ=Europe/Berlin wineserver -p </dev/null >/dev/null 2>&1
# Wine's own services (services.exe, winedevice, rpcss) start with the first program and stay
# with the server; started here, no test waits for them or lends them its output.
# Only a warm-up: should Wine lose it, the first test starts them instead.
TZ=Europe/Berlin wine cmd /c exit </dev/null >/dev/null 2>&1 || true
# Wine's desktop process ends a moment after its last window has gone, and a program that
# starts just then gets no window for Qt's event dispatcher: no timers, no socket events.
# The holder keeps a window until --stop, off CTest's pipes (wine_test.sh says why).
held=$prefix/desktop-held
rm -f "$held"
# A start Wine lost (wine ended, printing nothing, without the mark) is made again, and said.
for attempt in 1 2 3; do
  TZ=Europe/Berlin setsid wine "$holder" "Z:${held//\//\\}" </dev/null >"$prefix.holder.log" 2>&1 &
  for _ in $(seq 600); do
    [ -f "$held" ] && break
    kill -0 $! 2>/dev/null || break
    sleep 0.1
  done
  [ ! -f "$held" ] && ! kill -0 $! 2>/dev/null && [ ! -s "$prefix.holder.log" ] || break
  echo "Wine did not start the desktop holder (attempt $attempt)" >&2
done
[ -f "$held" ] || { cat "$prefix.holder.log" >&2; echo "Wine's desktop holder did not start" >&2; exit 1; }
touch "$prefix/.tessarine-ready"
