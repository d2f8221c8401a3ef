# Sourced by the real-binary tests: a private work folder with its own temporary, runtime
# and APPDATA folders (so this run's instance lock is apart from any other), `start` to
# run the program in the background (its pid in $started), `runs` to wait until a started
# program holds its lock, and a clean-up that kills every started instance still running.
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"  # for signal_running
work=$(mktemp -d)
pids=()
cleanup() {
  signal_running KILL "${pids[@]}"
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR=$work/tmp APPDATA=$work/appdata XDG_RUNTIME_DIR=$work/run
mkdir -p "$TMPDIR" "$APPDATA/Tessarine"
mkdir -m 700 "$XDG_RUNTIME_DIR"

started=""
start() { (cd "$work" && exec "$bin" >>"$work/log" 2>&1) & started=$!; pids+=("$started"); }

# True once PID holds its instance lock, a flock (seen in /proc/locks, which asks nothing
# of the lock); false when it exits first or after 30 s.
runs() {
  local _
  for _ in $(seq 600); do
    kill -0 "$1" 2>/dev/null || return 1
    awk -v p="$1" '$2 == "FLOCK" && $5 == p {f = 1} END {exit !f}' /proc/locks && return 0
    sleep 0.05
  done
  return 1
}
