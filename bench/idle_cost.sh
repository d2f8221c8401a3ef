#!/usr/bin/env bash
# Whole-process idle cost: runs the clock on a private Xvfb display for SECONDS (default 30)
# with default settings and reports CPU time used, as a share of one core, and memory.
# Usage: bench/idle_cost.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
seconds=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work APPDATA=$work/appdata

measure() {
  (cd "$build" && exec ./tessarine >/dev/null 2>&1) &
  pid=$!
  sleep 3  # start-up is not idle
  local hz t0 t1
  hz=$(getconf CLK_TCK)
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "cpu: %.2f s in %d s = %.3f%% of one core\n", d / hz, s, 100 * d / hz / s }'
  grep -E 'VmRSS|VmHWM' "/proc/$pid/status"
  kill "$pid"
}
export -f measure
export build seconds
bash "$here/../scripts/with_xvfb.sh" bash -c measure
