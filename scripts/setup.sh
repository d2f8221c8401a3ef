#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing) needs.
# Only packages that are missing are installed, so a prepared machine pays nothing.
set -euo pipefail

# dpkg-dev gives cpack the Qt libraries' package names for the .deb; libxcb1-dev: the
# benchmarks' map timer talks to the X server directly.
build_pkgs=(cmake g++ make pkg-config qt6-base-dev qt6-base-private-dev qt6-qpa-plugins libgl-dev
            nlohmann-json3-dev libbenchmark-dev dpkg-dev libxcb1-dev)
# Fonts: Liberation stands in for Arial on Linux, Noto CJK draws the Japanese texts and
# Noto Color Emoji the emoji in the menu and dialog texts.
font_pkgs=(fonts-liberation2 fonts-noto-cjk fonts-noto-color-emoji)
# A virtual display for machines without a desktop, and a screenshot of it.
# qt6-translations-l10n: Qt's own Japanese texts (its colour dialog, the fields' menus).
run_pkgs=("${font_pkgs[@]}" qt6-translations-l10n xvfb x11-utils xcompmgr trayer imagemagick)
# Tests also need: a tray host and compositor (real-binary tests), the accessibility bus
# (driving the tray menu and dialog), mingw-w64 and Wine (the Windows registry layer),
# clang's sanitizer and fuzzer runtimes, openssl (a local TLS server), x11-apps (xclock,
# the idle benchmark's reference; xwd, the tests' pictures of windows), dpkg-dev,
# desktop-file-utils and lintian (building the .deb and checking it and its desktop entry),
# x11-xserver-utils (xrandr) and hsetroot (several displays and a wallpaper for the
# benchmarks and the README's pictures), libglib2.0-bin
# (gio launches the logon start entry as a desktop would), xserver-xephyr (two screens that
# Wine sees), qt6-translations-l10n (Qt's Japanese texts, read by both builds' tests), squid
# (a real proxy in front of the local web servers), stress-ng (the load of scripts/soak.sh),
# clang-format (CI checks the sources' layout).
test_pkgs=("${font_pkgs[@]}" qt6-translations-l10n xvfb xdotool x11-utils imagemagick xcompmgr trayer
           dbus dbus-x11 at-spi2-core python3-pyatspi python3-gi gir1.2-atspi-2.0
           mingw-w64 wine wine64 clang libclang-rt-14-dev openssl python3 x11-apps
           dpkg-dev file desktop-file-utils lintian x11-xserver-utils hsetroot libglib2.0-bin
           xserver-xephyr squid stress-ng clang-format)

# The Windows build: mingw-w64 and Debian's host Qt tools build Qt and the program, Wine runs
# them, zip packs the folder, wixl (msitools: msiinfo too) makes the installer;
# qt6-translations-l10n gives Qt's own Japanese texts; dpkg-dev unpacks Qt's source.
windows_pkgs=(mingw-w64 ninja-build wine wine64 zip unzip dpkg-dev xvfb imagemagick x11-utils
              wixl msitools qt6-translations-l10n)

want=("${build_pkgs[@]}")
case "${1:-}" in
  --test) want+=("${test_pkgs[@]}") ;;
  --run) want+=("${run_pkgs[@]}") ;;
  --windows) want+=("${windows_pkgs[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
