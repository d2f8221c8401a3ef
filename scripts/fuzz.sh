#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the fuzz preset, into build-fuzz/) and runs each
# for FUZZ_SECONDS (default 25) from its committed seed corpus in tests/fuzz/corpus/; the
# settings loader also starts from the unit tests' settings files in tests/data/settings/.
# New inputs go to build-fuzz/corpus/, crashes to build-fuzz/artifacts/; a crash fails.
# Prints executions and corpus size per target, also to build-fuzz/fuzz_summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-25}
cmake --preset fuzz -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target fuzz_settings_file fuzz_clock_rules \
  fuzz_display_targets fuzz_announcement_reply >"$build_dir/build.log" 2>&1 || { cat "$build_dir/build.log" >&2; exit 1; }
mkdir -p "$build_dir/artifacts"
summary=$build_dir/fuzz_summary.txt
: >"$summary"
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Every save syncs to disk; on a memory file system that costs nothing, so the settings
# loader runs hundreds of times faster.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
# Seeds that are fixtures of the unit tests as well stay there, kept once.
declare -A fixture_seeds=([settings_file]=tests/data/settings)
for name in settings_file clock_rules display_targets announcement_reply; do
  seeds=(tests/fuzz/corpus/$name)
  if [ -n "${fixture_seeds[$name]:-}" ]; then seeds+=("${fixture_seeds[$name]}"); fi
  work=$build_dir/corpus/$name
  mkdir -p "$work"
  log=$build_dir/fuzz_$name.log
  if ! "$build_dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
      -max_len=65536 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build_dir/artifacts/$name-" \
      "$work" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz_$name failed; the input is in $build_dir/artifacts/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  seed_count=$(find "${seeds[@]}" -type f | wc -l)
  corpus=$(($(find "$work" -type f | wc -l) + seed_count))
  line="fuzz_$name: $runs executions in ${seconds} s, corpus $corpus inputs ($seed_count seeds), no crash"
  echo "$line" | tee -a "$summary"
done
