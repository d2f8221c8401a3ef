#!/usr/bin/env bash
# The settings dialog at each scaling a laptop uses, on screens whose available area is less a
# 40 px task bar at the bottom: each case a private Xvfb with the work area set on its root
# window (as a desktop's panel sets it), and dialog_fit_check inside it.
# Usage: test_dialog_fit.sh DIALOG_FIT_CHECK
set -euo pipefail
check=$1
here=$(cd "$(dirname "$0")" && pwd)
xvfb=$here/../../scripts/with_xvfb.sh
TASK_BAR=40

# screen     scaling
cases="
1366x768   1.25
1366x768   1.5
1366x768   1.75
1366x768   2
1920x1080  1
1920x1080  1.25
1920x1080  1.5
1920x1080  1.75
1920x1080  2
"
failed=0
while read -r size scale; do
  [ -n "$size" ] || continue
  w=${size%x*} h=${size#*x}
  echo "== $size at $scale, task bar $TASK_BAR px"
  # Its own settings folder, temporary and runtime folders come from dialog_fit_check and
  # with_xvfb.sh.
  if ! QT_SCALE_FACTOR=$scale bash "$xvfb" --size "$size" bash -c '
      xprop -root -format _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $1, $2" &&
      exec "$3" -maxwarnings 0' _ "$w" "$((h - TASK_BAR))" "$check"; then
    echo "FAILED: $size at $scale"
    failed=1
  fi
done <<<"$cases"
exit $failed
