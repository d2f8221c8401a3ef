#!/usr/bin/env bash
# The program's own main() behind a real proxy: its announcements come from a name that
# only squid resolves, with http_proxy set as a desktop session sets it, and the settings
# dialog's panel shows them. Runs under with_xvfb.sh.
# Usage: test_behind_proxy.sh PATH_TO_EXIT_PROBE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'kill $(jobs -rp) 2>/dev/null || true; rm -rf "$work"' EXIT
export TMPDIR=$work/tmp APPDATA=$work/appdata XDG_RUNTIME_DIR=$work/run
mkdir -p "$TMPDIR" "$APPDATA"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
export LSAN_OPTIONS=suppressions=$here/../sanitizers/lsan_accessibility.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
dbus-run-session -- /usr/bin/python3 -B "$here/behind_proxy_driver.py" "$bin" "$work"
