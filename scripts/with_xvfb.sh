#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own, then stops the server.
# Usage: with_xvfb.sh [--size WxH] COMMAND [ARGS...]
set -euo pipefail
size=1920x1080
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi

fifo_dir=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
# -displayfd picks a free display number and reports it once the server is ready.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb_pid=$!
# A loaded machine takes its time; only a server that never comes up reaches the minute.
for _ in $(seq 600); do
  [ -s "$fifo_dir/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$fifo_dir/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$fifo_dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$fifo_dir/display")"
export QT_QPA_PLATFORM=xcb
# A private session: the program's instance lock lives in the runtime folder.
export XDG_RUNTIME_DIR=$fifo_dir/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$@"
