#!/usr/bin/env bash
# The program ends at once with code 0 when it is told to quit while an analytics request
# hangs. The local server reads the request and never answers.
# Runs under with_xvfb.sh. Usage: test_exit_while_sending.sh PATH_TO_EXIT_PROBE
set -euo pipefail
bin=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR=$work/tmp APPDATA=$work/appdata
mkdir -p "$TMPDIR"
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# Writes its port, then each request it reads, and never answers.
python3 - "$work/port" "$work/requests" <<'PY' &
import os, socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(8)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.getsockname()[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
held = []
while True:
    conn, _ = server.accept()
    held.append(conn)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    with open(sys.argv[2], "ab") as f:
        f.write(head.split(b"\r\n")[0] + b"\n" + body + b"\n")
PY
pids+=($!)
for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

(cd "$work" && TESSARINE_TEST_GA4_ENDPOINT="http://127.0.0.1:$port/mp/collect" exec "$bin" \
  >"$work/out" 2>"$work/err") &
app=$!
pids+=("$app")
for _ in $(seq 600); do grep -q '"name": "app_open"' "$work/requests" 2>/dev/null && break; sleep 0.1; done
check "the start event reached the server" grep -q '^POST /mp/collect?measurement_id=G-EXITPROBE1&' "$work/requests"
check "the program still runs while the request hangs" kill -0 "$app"

t0=$(date +%s%N)
kill -USR1 "$app"
set +e
wait "$app"
rc=$?
set -e
elapsed_ms=$((($(date +%s%N) - t0) / 1000000))
check "exit code 0 (got $rc)" test "$rc" -eq 0
check "the process ended within a second (took ${elapsed_ms} ms)" test "$elapsed_ms" -lt 1000
check "no warning about a running thread or a crash" \
  bash -c "! grep -Eiq 'thread|destroyed|abort|terminate|segmentation' '$work/err'"
if [ "$failed" -ne 0 ] && [ -s "$work/err" ]; then echo "stderr of the program:" >&2; cat "$work/err" >&2; fi

finish
