# Sourced by the shell tests: named checks that count passes and failures.
#   check DESCRIPTION COMMAND...   runs COMMAND; a failure prints DESCRIPTION
#   finish                         prints the totals; fails when any check failed
passed=0 failed=0
check() {
  if "${@:2}"; then passed=$((passed + 1)); else echo "FAIL: $1" >&2; failed=$((failed + 1)); fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
# signal_running SIGNAL PID...: sends SIGNAL to those of this shell's background jobs
# that still run. An ended job's pid is never signalled: the shell has reaped it, and on a
# busy machine pids wrap within seconds, so it may be another test's process by now.
signal_running() {
  local running p
  running=" $(jobs -rp | tr '\n' ' ') "
  for p in "${@:2}"; do
    if [[ $running == *" $p "* ]]; then kill -"$1" "$p" 2>/dev/null || true; fi
  done
}
# Processes the test starts: `started PID` records one; `stop_started` (for the EXIT trap)
# kills those still running.
started_pids=()
started() { started_pids+=("$@"); }
stop_started() { signal_running KILL "${started_pids[@]}"; }
# private_folders DIR: temporary and runtime folders (so an instance lock) and a settings
# folder of the test's own under DIR.
private_folders() {
  export TMPDIR=$1/tmp APPDATA=$1/appdata XDG_RUNTIME_DIR=$1/run
  mkdir -p "$TMPDIR"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}
# start_fault_server DIR: fault_server.py on 127.0.0.1, logging to DIR/requests; sets
# fault_port to its plain HTTP port.
start_fault_server() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/fault_server.py" "$1/ports" "$1/requests" &
  started $!
  for _ in $(seq 600); do [ -s "$1/ports" ] && break; sleep 0.05; done
  read -r fault_port _ _ <"$1/ports"
}
