#!/usr/bin/env bash
# Shows the announcements panel on a private virtual display and saves a screenshot.
# Usage: screenshot_announcements.sh [BUILD_DIR] [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
out="${2:-$build_dir/announcements.png}"
cmake --build "$build_dir" --target show_announcements_panel >/dev/null
exec bash scripts/with_xvfb.sh --size 600x480 bash -c '
  "$1" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  for _ in $(seq 100); do
    xdotool search --name "announcements panel" >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1  # let the first paint land
  import -window root "$2"
' _ "$build_dir/tests/show_announcements_panel" "$out"
