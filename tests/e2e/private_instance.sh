# Sourced by the real-binary tests: the named checks of checks.sh, a private work folder
# with its own temporary, runtime and APPDATA folders (so this run's instance lock is
# apart from any other), `start` to run the program in the background from the work
# folder (its pid in $started, its output appended to $work/log), `runs` to wait until a
# started program holds its lock, and a clean-up that kills every started instance still
# running; `overlay_shown` (on a real X display) to wait until it shows its overlay,
# which follows the load of its settings.
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
work=$(mktemp -d)
trap 'stop_started; rm -rf "$work"' EXIT
private_folders "$work"
mkdir -p "$APPDATA/Tessarine"

started=""
# The termination signals at their defaults, as a desktop session starts programs: one that
# came in ignored (nohup, a background job) would stay ignored in the program.
start() {
  (cd "$work" && exec env --default-signal=TERM,INT,HUP "$bin" >>"$work/log" 2>&1) &
  started=$!
  started "$started"
}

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
# True once PID shows its overlay window; false when it exits first or after a minute.
overlay_shown() {
  local _
  for _ in $(seq 600); do
    kill -0 "$1" 2>/dev/null || return 1
    [ -n "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
