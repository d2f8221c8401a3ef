#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
bash scripts/build.sh
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j"$(nproc)" -LE windows_program)
# Passing tests keep their output to themselves; these figures are worth seeing.
figures="${BUILD_DIR:-build}/figures/network_faults.txt"
[ -f "$figures" ] && cat "$figures"
# The Windows build: Qt for Windows from its cache (built on the first run), the ZIP, and
# the tests cross-built and run under Wine. The end-to-end run of the Windows program
# (ctest -L windows_program) is left out until its dialog opens every time (docs/windows.md).
bash scripts/windows-cross.sh --tests
# Again under sanitizers, then the fuzz targets for a bounded time each.
bash scripts/test_sanitized.sh
bash scripts/fuzz.sh
