#!/usr/bin/env bash
# Configures and builds into build/ (override with BUILD_DIR). Extra arguments go to CMake.
# WARNINGS_AS_ERRORS=ON (as scripts/test.sh, CI's command, sets it) fails the build on a
# compiler warning.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${WARNINGS_AS_ERRORS:-OFF}" "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
