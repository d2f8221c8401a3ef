# Sourced by the real-binary tests: the named checks of checks.sh, a private work folder
# with its own temporary, runtime and APPDATA folders (so this run's instance lock is
# apart from any other), `start` to run the program in the background from the work
# folder (its pid in $started, its output appended to $work/log), and a clean-up that
# kills every started instance and removes the lock segments they created.
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
work=$(mktemp -d)
trap 'stop_started; rm -rf "$work"' EXIT
private_folders "$work"
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$APPDATA/Tessarine"
mkdir -m 700 "$XDG_RUNTIME_DIR"

started=""
start() { (cd "$work" && exec "$bin" >>"$work/log" 2>&1) & started=$!; started "$started"; }
