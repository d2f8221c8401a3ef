#!/usr/bin/env bash
# Makes the README's pictures in docs/ on a private virtual desktop: two displays side by
# side, a compositor for the overlays' translucency and a notification area at the top.
# Installs what it needs and builds into build/ (override with BUILD_DIR) first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
bash scripts/build.sh
build_dir=$(cd "${BUILD_DIR:-build}" && pwd)
docs=$(pwd)/docs
mkdir -p "$docs"

width=1280 height=720  # of each display

on_desktop() {
  # Globals: the exit trap runs after this function has returned.
  work=$(mktemp -d)
  pids=()
  trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

  # A wallpaper in two shades, so the border between the displays shows.
  convert -size "${width}x${height}" gradient:'#35577d'-'#8aa9c9' \
    \( -size "${width}x${height}" gradient:'#3d6b5a'-'#94b8a6' \) +append +repage "$work/wallpaper.png"
  # hsetroot keeps the picture where the compositor looks for the desktop background. It
  # fills each display, so it runs while the screen is still one.
  hsetroot -fill "$work/wallpaper.png" >/dev/null
  # Two displays, "0" on the left and "1" on the right, as the program numbers them.
  xrandr --setmonitor left "$width/338x$height/190+0+0" screen >/dev/null
  xrandr --setmonitor right "$width/338x$height/190+$width+0" none >/dev/null
  xcompmgr >/dev/null 2>&1 &
  pids+=($!)
  trayer --edge top --align right --widthtype request --height 28 --SetDockType true \
    --transparent false --tint 0x333333 >/dev/null 2>&1 &
  pids+=($!)

  # A user of its own: display 0 shows two clocks, display 1 the defaults. Local time is
  # Japan's, as for the program's users.
  export APPDATA=$work/appdata TMPDIR=$work/tmp HOME=$work/home TZ=Asia/Tokyo
  unset DBUS_SESSION_BUS_ADDRESS
  mkdir -p "$APPDATA/Tessarine" "$TMPDIR" "$HOME"
  cat >"$APPDATA/Tessarine/clock_settings.json" <<'EOF'
{
    "monitor": "all",
    "monitors": {
        "0": {
            "clocks": [
                {"label": "東京", "timezone": "Asia/Tokyo", "offset_hours": 0, "show_date": true},
                {"label": "ニューヨーク", "timezone": "America/New_York", "offset_hours": 0,
                 "show_date": false}
            ]
        }
    }
}
EOF
  # The development build finds its icons in the working directory.
  (cd "$build_dir" && exec ./tessarine >"$work/log" 2>&1) &
  local clock=$!
  pids+=("$clock")

  local i
  for i in $(seq 300); do
    [ "$(xdotool search --onlyvisible --pid "$clock" 2>/dev/null | wc -l)" -ge 3 ] && break
    kill -0 "$clock" 2>/dev/null || { cat "$work/log" >&2; return 1; }
    sleep 0.1
  done
  # Let the compositor paint the overlays after the first tick.
  sleep 2
  import -window root "$docs/overlay.png"
  echo "wrote $docs/overlay.png"

  # TO DO once the tray menu and the settings dialog are in: the open tray menu
  # (docs/tray_menu.png) and both tabs of the dialog (docs/dialog_general.png,
  # docs/dialog_display.png).
}
export -f on_desktop
export build_dir docs width height
exec bash scripts/with_xvfb.sh --size "$((2 * width))x$height" bash -c on_desktop
