#!/usr/bin/env bash
# The test suite built again with sanitizers: every test under AddressSanitizer and
# UndefinedBehaviorSanitizer (the sanitize preset, into build-asan/), and the tests
# labelled "threads" under ThreadSanitizer (the tsan preset, into build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
quiet_build() {  # quiet_build DIR [ARGS...]: the build's output only when it fails
  cmake --build "$@" -j"$jobs" >"$1/build.log" 2>&1 || { cat "$1/build.log" >&2; exit 1; }
}

asan_dir=${ASAN_BUILD_DIR:-build-asan}
cmake --preset sanitize -B "$asan_dir" -DTESSARINE_BUILD_BENCH=OFF >/dev/null
quiet_build "$asan_dir"
# The package, Windows-resource and Wine tests build or run nothing of ours that the
# sanitizers would see, and the benchmarks' timings mean nothing here.
echo "AddressSanitizer and UBSan: every test of our own code"
(cd "$asan_dir" &&
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" -LE '^(package|windows|wine|bench)$')

tsan_dir=${TSAN_BUILD_DIR:-build-tsan}
cmake --preset tsan -B "$tsan_dir" >/dev/null
mapfile -t threaded < <(cd "$tsan_dir" && ctest -N -L threads | sed -n 's/^ *Test *#[0-9]*: *//p')
[ ${#threaded[@]} -gt 0 ] || { echo "no test is labelled threads" >&2; exit 1; }
quiet_build "$tsan_dir" --target "${threaded[@]}"
echo "ThreadSanitizer: ${threaded[*]}"
supp=$(pwd)/tests/sanitizers/tsan.supp
(cd "$tsan_dir" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$supp \
  ctest --output-on-failure -L threads -j"$jobs")
