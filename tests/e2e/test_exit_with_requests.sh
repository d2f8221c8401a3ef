#!/usr/bin/env bash
# The program quits while its network requests hang, RUNS times (50 by default): the
# analytics request alone, the announcements of an open settings dialog alone, or both;
# the announcement server says nothing, stops after the headers, stops inside the body,
# or answers 500 so that the fetch is in its pause before the next attempt. Every run
# must end with code 0 without waiting for its workers (within a minute, where they wait two),
# crash-free, with the settings file as it was. Prints the mean and the slowest exit.
# Runs under with_xvfb.sh. Usage: test_exit_with_requests.sh PATH_TO_EXIT_PROBE [RUNS]
set -euo pipefail
bin=$(realpath "$1")
runs=${2:-50}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
source "$here/../support/checks.sh"
trap 'stop_started; rm -rf "$work"' EXIT
private_folders "$work"
settings=$APPDATA/Tessarine/clock_settings.json

start_fault_server "$work"
port=$fault_port

# wait_for FILE PATTERN: up to 30 s for a line matching PATTERN.
wait_for() {
  for _ in $(seq 600); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

modes=(analytics both announcements)
stalls=(silent headers stall_body status500)
worst_ms=0 worst_run="" total_ms=0
reference=""
for i in $(seq 1 "$runs"); do
  mode=${modes[$((i % 3))]}
  stall=${stalls[$(((i / 3) % 4))]}
  run="run $i ($mode, announcements: $stall)"
  ga4="" notices="" expected=1
  if [ "$mode" != announcements ]; then ga4="http://127.0.0.1:$port/r$i/silent/mp/collect"; fi
  if [ "$mode" != analytics ]; then notices="http://127.0.0.1:$port/r$i/$stall/notices"; fi
  if [ "$mode" = both ]; then expected=2; fi

  : >"$work/out"
  (cd "$work" && TESSARINE_TEST_GA4_ENDPOINT="$ga4" TESSARINE_TEST_ANNOUNCEMENTS_URL="$notices" \
    exec "$bin" >"$work/out" 2>"$work/err") &
  app=$!
  started "$app"
  check "$run: the hooks are in place" wait_for "$work/out" '^hooks ready'
  if [ -n "$ga4" ]; then
    check "$run: the analytics request reached the server" wait_for "$work/requests" "^http silent POST /r$i/"
  fi
  if [ -n "$notices" ]; then
    signal_running USR2 "$app"
    check "$run: the dialog's fetch reached the server" wait_for "$work/requests" "^http $stall GET /r$i/"
  fi
  check "$run: still running while the requests hang" kill -0 "$app"

  t0=$(date +%s%N)
  signal_running USR1 "$app"
  set +e
  wait "$app"
  rc=$?
  set -e
  elapsed_ms=$((($(date +%s%N) - t0) / 1000000))
  total_ms=$((total_ms + elapsed_ms))
  if [ "$elapsed_ms" -gt "$worst_ms" ]; then worst_ms=$elapsed_ms worst_run=$run; fi
  in_flight=$(sed -n 's/^workers in flight at quit: //p' "$work/out")
  check "$run: exit code 0 (got $rc)" test "$rc" -eq 0
  # Every time-out and pause is two minutes: a program that waited for a worker is still there.
  check "$run: ended within a minute of the quit (took $elapsed_ms ms)" test "$elapsed_ms" -lt 60000
  check "$run: $expected or more workers were in flight (got '${in_flight}')" \
    test "${in_flight:-0}" -ge "$expected"
  check "$run: nothing on stderr about threads or a crash" \
    bash -c "! grep -Eiq 'thread|destroyed|abort|terminate|segmentation|fatal' '$work/err'"
  # The first run creates the file; no later one may change it.
  if [ -z "$reference" ]; then reference=$work/reference.json; cp "$settings" "$reference"; fi
  check "$run: the settings file is as it was" cmp -s "$settings" "$reference"
  if [ "$failed" -ne 0 ]; then
    echo "locks held:" >&2; cat /proc/locks >&2
    echo "stdout:" >&2; cat "$work/out" >&2; echo "stderr:" >&2; cat "$work/err" >&2
    break
  fi
done
echo "exits with requests in flight: $i runs, mean $((total_ms / i)) ms, slowest ${worst_ms} ms ($worst_run)"
finish
