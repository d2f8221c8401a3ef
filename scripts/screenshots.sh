#!/usr/bin/env bash
# Makes the README's pictures in docs/ on a private virtual desktop: two displays side by
# side, a compositor for the overlays' translucency and a notification area at the top.
# The overlay on both displays, the open tray menu and both tabs of the settings dialog;
# screenshot_driver.py opens the menu and the dialog through the accessibility bus.
# Installs what it needs and builds into build/ (override with BUILD_DIR) first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
bash scripts/build.sh
build_dir=$(cd "${BUILD_DIR:-build}" && pwd)
docs=$(pwd)/docs
mkdir -p "$docs"

width=1280 height=800  # of each display, tall enough for the dialog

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

  # A user of its own: display 0 shows two clocks, display 1 the defaults, and three
  # announcements are stored, so the dialog shows its panel without asking the network (a
  # build without an announcement address asks nothing). Local time is Japan's, as for the
  # program's users.
  export APPDATA=$work/appdata TMPDIR=$work/tmp HOME=$work/home TZ=Asia/Tokyo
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
    },
    "announcements": [
        {"message": "いつも Tessarine をご利用いただきありがとうございます。", "target": "全員"},
        {"message": "世界時計に選べるタイムゾーンを増やしました。", "is_new": true, "target": "全員"},
        {"message": "バージョン 1.0.0 を公開しました。<br>お早めに更新してください。",
         "badge_type": "IMPORTANT", "url": "https://example.com/tessarine/news", "target": "全員"}
    ]
}
EOF
  # The accessibility bus, through which the menu and the dialog are found; Qt joins it but
  # does not start it.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null
  # The development build finds its icons in the working directory.
  (cd "$build_dir" && exec ./tessarine >"$work/log" 2>&1) &
  local clock=$!
  pids+=("$clock")
  # With the drivers' shared modules, in tests/e2e.
  PYTHONPATH=$PWD/tests/e2e /usr/bin/python3 -B scripts/screenshot_driver.py "$clock" "$docs" ||
    { cat "$work/log" >&2; return 1; }
}
export -f on_desktop
export build_dir docs width height
# A D-Bus session of its own, with a private runtime folder for its accessibility bus.
XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
export XDG_RUNTIME_DIR QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
bash scripts/with_xvfb.sh --size "$((2 * width))x$height" dbus-run-session -- bash -c on_desktop
