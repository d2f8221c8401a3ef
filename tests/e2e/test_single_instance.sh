#!/usr/bin/env bash
# The real program's instance lock under crashes and races, on the offscreen platform:
# kill -9 then a new start, ROUNDS times (each new start must run); two starts at the same
# moment, ROUNDS times (exactly one keeps running, the other exits 0); the lock file in
# the temporary folder deleted while running, then a second start, which exits.
# Usage: test_single_instance.sh PATH_TO_TESSARINE
set -euo pipefail
bin=$1
rounds=${ROUNDS:-50}
source "$(dirname "$0")/private_instance.sh"
failed=0
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }


# A second start must exit with 0 at once, leaving PID running.
second_start_exits() {
  local rc=0
  timeout 60 "$bin" >>"$work/log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] && kill -0 "$1" 2>/dev/null
}

# kill -9, then a new start.
start; current=$started
runs "$current" || fail "the first start does not run"
restarted=0
for round in $(seq "$rounds"); do
  signal_running KILL "$current"; wait "$current" 2>/dev/null || true
  start; current=$started
  if runs "$current" && second_start_exits "$current"; then
    restarted=$((restarted + 1))
  else
    fail "round $round: the start after kill -9 does not run"
  fi
done
echo "kill -9 then a new start: $restarted of $rounds new starts ran"

# Two starts at the same moment.
signal_running KILL "$current"; wait "$current" 2>/dev/null || true
exactly_one=0
for round in $(seq "$rounds"); do
  start; a=$started
  start; b=$started
  survivor="" loser=""
  for _ in $(seq 1200); do
    if ! kill -0 "$a" 2>/dev/null; then survivor=$b loser=$a; break; fi
    if ! kill -0 "$b" 2>/dev/null; then survivor=$a loser=$b; break; fi
    sleep 0.05
  done
  rc=0
  [ -n "$loser" ] && { wait "$loser" || rc=$?; }
  if [ -n "$survivor" ] && [ "$rc" -eq 0 ] && runs "$survivor"; then
    exactly_one=$((exactly_one + 1))
  else
    fail "round $round: two starts at once did not leave exactly one (exit code $rc)"
  fi
  signal_running KILL "$a" "$b"
  wait "$a" "$b" 2>/dev/null || true
done
echo "two starts at once: exactly one kept running in $exactly_one of $rounds rounds"

# A cleaner of the temporary folder deletes the lock file there while the clock runs.
start; current=$started
runs "$current" || fail "the start before the lock file is deleted does not run"
rm "$TMPDIR"/Tessarine_Lock.lock
second_start_exits "$current" || fail "with the lock file deleted a second start did not exit"
echo "lock file deleted while running: a second start exits, the first runs on"

[ "$failed" -eq 0 ]
