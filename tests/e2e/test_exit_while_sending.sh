#!/usr/bin/env bash
# The program ends with code 0, without waiting for its request, when it is told to quit
# while an analytics request hangs. The local server reads the request and never answers.
# Runs under with_xvfb.sh. Usage: test_exit_while_sending.sh PATH_TO_EXIT_PROBE
set -euo pipefail
bin=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
source "$here/../support/checks.sh"
trap 'stop_started; rm -rf "$work"' EXIT
private_folders "$work"

start_fault_server "$work"
port=$fault_port

(cd "$work" && TESSARINE_TEST_GA4_ENDPOINT="http://127.0.0.1:$port/silent/mp/collect" exec "$bin" \
  >"$work/out" 2>"$work/err") &
app=$!
started "$app"
for _ in $(seq 600); do grep -q '"name": "app_open"' "$work/requests" 2>/dev/null && break; sleep 0.1; done
check "the start event reached the server" \
  grep -q '^http silent POST /silent/mp/collect?measurement_id=G-EXITPROBE1&' "$work/requests"
check "the program still runs while the request hangs" kill -0 "$app"

t0=$(date +%s%N)
signal_running USR1 "$app"
set +e
wait "$app"
rc=$?
set -e
elapsed_ms=$((($(date +%s%N) - t0) / 1000000))
check "exit code 0 (got $rc)" test "$rc" -eq 0
# The request's time-out is two minutes away: a program that waited for it is still there.
check "the process ended within a minute, long before the request's time-out (took ${elapsed_ms} ms)" \
  test "$elapsed_ms" -lt 60000
check "no warning about a running thread or a crash" \
  bash -c "! grep -Eiq 'thread|destroyed|abort|terminate|segmentation' '$work/err'"
if [ "$failed" -ne 0 ] && [ -s "$work/err" ]; then echo "stderr of the program:" >&2; cat "$work/err" >&2; fi

finish
