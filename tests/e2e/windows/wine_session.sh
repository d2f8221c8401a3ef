# Sourced by the Windows end-to-end tests: the tools they need, a work folder that goes with
# the test (and the Wine servers of every prefix in it), a home, temporary and runtime folder
# of its own, win_probe.exe, and a booted prefix in $work/base that reports crashes on
# stderr instead of in a dialog.
#   wine_session TOOL...   sets work, here must be set
source "$(dirname "${BASH_SOURCE[0]}")/../../support/wine_boot.sh"

wine_session() {
  local tool t0
  for tool in wine wineboot wineserver x86_64-w64-mingw32-gcc "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/setup.sh --test)" >&2; exit 1; }
  done
  work=$(mktemp -d)
  trap wine_session_cleanup EXIT
  # Wine gives each program its %APPDATA% and %TEMP% inside the prefix, which every scenario
  # copies for itself.
  export HOME=$work/home TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$TMPDIR"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  x86_64-w64-mingw32-gcc -O1 -Wall -Wextra -o "$work/win_probe.exe" "$here/win_probe.c" -lgdi32
  t0=$(date +%s)
  WINEPREFIX=$work/base boot_wine_prefix "$work/boot.log"
  WINEPREFIX=$work/base wineserver -w
  echo "prefix booted in $(( $(date +%s) - t0 )) s"
}

wine_session_cleanup() {
  kill $(jobs -rp) 2>/dev/null || true
  local p
  for p in "$work"/*/system.reg; do
    [ -e "$p" ] && WINEPREFIX=$(dirname "$p") wineserver -k 2>/dev/null || true
  done
  rm -rf "$work"
}
