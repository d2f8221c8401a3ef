#!/usr/bin/env bash
# Makes the README's pictures of the Windows build under Wine: docs/windows_overlay.png,
# windows_tray_menu.png, windows_dialog_general.png and windows_dialog_display.png, and the
# dialog at 150 % (144 DPI) on a 1080p screen, windows_dialog_general_150.png and
# windows_dialog_display_150.png, taken by the end-to-end test of that build as it drives the
# program. Makes the build first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
bash scripts/windows_cross.sh
build=${WINDOWS_BUILD_DIR:-build-windows}
version=$(sed -n 's/^project(Tessarine VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
bash scripts/with_xvfb.sh --size 1440x900 bash tests/e2e/windows/test_windows_program.sh \
  "$build/tessarine-$version-windows-x64" "$(pwd)/docs"
