# Sourced by the real-binary tests: a private work folder with its own temporary, runtime
# and APPDATA folders (so this run's instance lock is apart from any other), `start` to
# run the program in the background (its pid in $started), and a clean-up that kills every
# started instance and removes the lock segments they created.
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do
    ipcs -m -p | awk -v p="$p" '$3 == p {print $1}' | xargs -r -n1 ipcrm -m 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR=$work/tmp APPDATA=$work/appdata XDG_RUNTIME_DIR=$work/run
mkdir -p "$TMPDIR" "$APPDATA/Tessarine"
mkdir -m 700 "$XDG_RUNTIME_DIR"

started=""
start() { (cd "$work" && exec "$bin" >>"$work/log" 2>&1) & started=$!; pids+=("$started"); }
