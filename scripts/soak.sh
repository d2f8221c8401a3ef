#!/usr/bin/env bash
# Runs the Linux suite and the Windows suite (under Wine, with the Windows program's own
# end-to-end tests, the windows_program label) ROUNDS times and prints every
# failure with its test, its row and its message: a test that fails now and then shows
# here, not in CI. Every second round runs beside stress-ng on the same cores, and the
# last round is pinned to two of them, as a small CI machine is.
#
#   bash scripts/soak.sh [ROUNDS] [--linux] [--windows] [--all-loaded] [--pinned N]
#                       (default 6 rounds, both suites)
#
#   --windows     the Windows suite and the Windows program's end-to-end tests (windows_e2e)
#   --all-loaded  every round beside stress-ng, not every second one
#   --pinned N    the last N rounds pinned to two cores (default 1; none when ROUNDS is 1)
#
# `bash scripts/soak.sh 12 --all-loaded --pinned 2` runs each suite 12 times under load, the
# last two of them pinned, and ends with each suite's count of rounds passed.
#
#   SOAK_CPUS   the cores the suites and the load run on, as taskset -c takes them
#               (default: every core); ctest runs one test per core
#   BUILD_DIR   the Linux build (default build); the Windows tests build in
#               build-windows-tests (scripts/windows_cross.sh --tests makes it the first time)
# Logs, one per round and suite, go to soak-logs/ in the Linux build folder, or in the
# Windows one for a soak of the Windows suite alone.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: $0 [ROUNDS] [--linux] [--windows] [--all-loaded] [--pinned N]"
rounds=6 linux=0 windows=0 all_loaded=0 pinned_rounds=1
while [ $# -gt 0 ]; do
  case "$1" in
    --linux) linux=1 ;;
    --windows) windows=1 ;;
    --all-loaded) all_loaded=1 ;;
    --pinned)
      [[ ${2:-} =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }
      pinned_rounds=$2
      shift
      ;;
    [0-9]*) [[ $1 =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }; rounds=$1 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
# One round is the quick look on every core; otherwise the last ones are pinned.
[ "$rounds" -gt 1 ] || pinned_rounds=0
[ "$pinned_rounds" -le "$rounds" ] || pinned_rounds=$rounds
[ "$linux$windows" = 00 ] && linux=1 windows=1
build=${BUILD_DIR:-build}
windows_build=build-windows-tests
cpus=${SOAK_CPUS:-0-$(($(nproc) - 1))}

# The cores of a taskset list, one a line.
expand_cpus() {
  local part
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
mapfile -t all_cpus < <(expand_cpus "$cpus")
[ "${#all_cpus[@]}" -ge 2 ] || { echo "SOAK_CPUS names fewer than two cores: $cpus" >&2; exit 2; }
pinned="${all_cpus[0]},${all_cpus[1]}"

bash scripts/setup.sh --test
command -v stress-ng >/dev/null || { echo "missing stress-ng (bash scripts/setup.sh --test)" >&2; exit 1; }
# The end-to-end tests of the Windows program are the Linux build's, and run its ZIP and MSI.
if [ "$linux" = 1 ] || [ "$windows" = 1 ]; then bash scripts/build.sh >/dev/null; fi
if [ "$windows" = 1 ]; then
  bash scripts/windows_cross.sh >/dev/null
  if [ -f "$windows_build/CTestTestfile.cmake" ]; then
    cmake --build "$windows_build" >/dev/null
  else
    bash scripts/windows_cross.sh --tests
  fi
fi
# Beside the suite that runs; a Windows-only soak leaves the Linux build alone, so two soaks
# (one per suite) can run at once.
logs=$build/soak-logs
[ "$linux" = 0 ] && logs=$windows_build/soak-logs
rm -rf "$logs"
mkdir -p "$logs"

load_pid=""
stop_load() {
  if [ -n "$load_pid" ]; then
    kill "$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
    load_pid=""
  fi
}
trap stop_load EXIT

# report JUNIT SUITE: a line per failed test, with the failing rows' messages and places
# (QTest's "FAIL!" lines, the shell tests' "FAIL:" lines), or the end of its output.
report() {
  python3 - "$1" "$2" <<'EOF'
import sys
import xml.etree.ElementTree as ET
suite = sys.argv[2]
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") != "fail":
        continue
    out = (case.findtext("system-out") or "").splitlines()
    lines = []
    for i, line in enumerate(out):
        if line.startswith("FAIL!") or line.startswith("FAIL:") or "wine_test.sh:" in line:
            lines.append(line.strip())
            # QTest's compared values and the place follow, indented.
            for more in out[i + 1:i + 5]:
                if not more.startswith("   "):
                    break
                lines.append(more.strip())
    if not lines:
        lines = [l.strip() for l in out[-5:] if l.strip()] or ["(no output)"]
    print(f"  FAILED {suite} {case.get('name')} ({float(case.get('time') or 0):.1f} s)")
    for line in lines:
        print(f"      {line}")
EOF
}

failures=0
declare -A runs=() passes=()
for round in $(seq "$rounds"); do
  cores=$cpus mode=idle
  if [ "$all_loaded" = 1 ] || [ $((round % 2)) -eq 0 ]; then mode=load; fi
  if [ "$round" -gt $((rounds - pinned_rounds)) ]; then cores=$pinned mode="$mode, pinned"; fi
  mapfile -t round_cpus < <(expand_cpus "$cores")
  jobs=${#round_cpus[@]}
  if [[ $mode == load* ]]; then
    stress-ng --cpu "$jobs" --taskset "$cores" --quiet >/dev/null 2>&1 &
    load_pid=$!
  fi
  for suite in linux windows windows_e2e; do
    [ "$suite" = linux ] && [ "$linux" = 0 ] && continue
    [ "$suite" != linux ] && [ "$windows" = 0 ] && continue
    dir=$build label=(-LE windows_program)
    [ "$suite" = windows ] && dir=$windows_build label=(-L windows)
    [ "$suite" = windows_e2e ] && label=(-L windows_program)
    log=$logs/round$round-$suite
    start=$(date +%s)
    rc=0
    # CI=true: a Windows build missing fails the end-to-end tests, as in CI, instead of
    # skipping them.
    CI=true taskset -c "$cores" ctest --test-dir "$dir" "${label[@]}" -j"$jobs" --output-on-failure \
      --output-junit "$(realpath "$logs")/round$round-$suite.xml" >"$log.log" 2>&1 || rc=$?
    summary=$(grep -E '^[0-9]+% tests passed' "$log.log" || echo "no summary (ctest exit $rc)")
    echo "round $round of $rounds ($mode, cores $cores, -j$jobs), $suite: $summary," \
      "$(($(date +%s) - start)) s"
    runs["$suite/$mode"]=$((${runs["$suite/$mode"]:-0} + 1))
    [ "$rc" -eq 0 ] && passes["$suite/$mode"]=$((${passes["$suite/$mode"]:-0} + 1))
    if [ "$rc" -ne 0 ]; then
      failures=$((failures + 1))
      if [ -f "$log.xml" ]; then report "$log.xml" "$suite"; else tail -n 20 "$log.log"; fi
    fi
  done
  stop_load
done
for suite in linux windows windows_e2e; do
  for mode in idle load "idle, pinned" "load, pinned"; do
    [ -n "${runs["$suite/$mode"]:-}" ] || continue
    echo "$suite, $mode: ${passes["$suite/$mode"]:-0} of ${runs["$suite/$mode"]} rounds passed"
  done
done
echo "$failures of $((rounds * (linux + 2 * windows))) suite runs failed; logs in $logs"
[ "$failures" -eq 0 ]
