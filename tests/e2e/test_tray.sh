#!/usr/bin/env bash
# The real program with a real notification area: the tray menu, the dialog cycle and Exit.
# Runs under with_xvfb.sh. Usage: test_tray.sh PATH_TO_TESSARINE [SCREENSHOT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
shots=${2:-}
work=$(mktemp -d)
trap 'kill $(jobs -rp) 2>/dev/null || true; rm -rf "$work"' EXIT
# A private temporary folder keeps this run's instance lock apart; a private runtime folder
# keeps its accessibility bus apart.
export TMPDIR=$work/tmp APPDATA=$work/appdata XDG_RUNTIME_DIR=$work/run
mkdir -p "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
# In a sanitized build: leaks of Qt's accessibility bridge are not ours.
export LSAN_OPTIONS=suppressions=$here/../sanitizers/lsan_accessibility.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
# Not exec: the trap above removes the private folders afterwards.
dbus-run-session -- /usr/bin/python3 -B "$here/tray_driver.py" "$bin" "$work" "$shots"
