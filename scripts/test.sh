#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
# The sources keep .clang-format's layout (scripts/check_format.sh --fix applies it).
bash scripts/check_format.sh
# No warning gets in: this is CI's build (the Windows build has the same rule).
WARNINGS_AS_ERRORS=ON bash scripts/build.sh
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j"$(nproc)" -LE windows_program)
# Passing tests keep their output to themselves; these figures are worth seeing.
figures="${BUILD_DIR:-build}/figures/network_faults.txt"
[ -f "$figures" ] && cat "$figures"
# The Windows build: Qt for Windows from its cache (built on the first run), the ZIP, the
# tests cross-built and run under Wine, then the program itself under Wine end to end.
bash scripts/windows_cross.sh --tests
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -L windows_program)
# Again under sanitizers, then the fuzz targets for a bounded time each.
bash scripts/test_sanitized.sh
bash scripts/fuzz.sh
