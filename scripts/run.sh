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

# On the virtual display: a compositor for the overlay's translucency and a notification
# area at the top right for the tray icon, then the clock and a screenshot.
show_headless() {
  xcompmgr >/dev/null 2>&1 &
  trayer --edge top --align right --widthtype request --height 28 --SetDockType true \
    --transparent false --tint 0x333333 >/dev/null 2>&1 &
  sleep 0.5
  (cd "$build_dir" && exec ./tessarine) &
  local clock=$!
  sleep 3
  import -window root "$build_dir/screenshot.png"
  echo "The clock runs on the virtual display $DISPLAY (no desktop found)."
  echo "Screenshot: $build_dir/screenshot.png"
  echo "Press Ctrl-C to stop."
  wait "$clock"
}
export -f show_headless
export build_dir
exec bash scripts/with_xvfb.sh --size 1280x720 bash -c show_headless
