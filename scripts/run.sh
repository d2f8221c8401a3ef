#!/usr/bin/env bash
# Installs what the program needs, builds it and starts the clock.
# Without a desktop (no DISPLAY) it runs on a virtual X display and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --run
bash scripts/build.sh
build_dir=$(cd "${BUILD_DIR:-build}" && pwd)

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # Run from the build folder, where a development build finds its icons.
  cd "$build_dir" && exec ./tessarine
fi

work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb
xcompmgr >/dev/null 2>&1 &  # composites the overlay's translucency
pids+=($!)
# A notification area at the top right, to host the tray icon.
trayer --edge top --align right --widthtype request --height 28 --SetDockType true \
  --transparent false --tint 0x333333 >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

(cd "$build_dir" && exec ./tessarine) &
pids+=($!)
sleep 3
import -window root "$build_dir/screenshot.png"
echo "The clock runs on the virtual display $DISPLAY (no desktop found)."
echo "Screenshot: $build_dir/screenshot.png"
echo "Press Ctrl-C to stop."
wait "${pids[-1]}"
