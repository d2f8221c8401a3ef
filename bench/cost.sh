#!/usr/bin/env bash
# What a settings file costs the whole program, whatever it holds: for each generated file,
# the time to the first window, the resident memory once started, the CPU time over an idle
# span, the time from the tray menu's settings entry to the dialog on show, and the peak
# resident memory (VmHWM) with the dialog open. Each start has its own APPDATA, TMPDIR and
# XDG_RUNTIME_DIR on one private Xvfb display. Figures are printed, never judged, except
# with --max-extra-rss.
#
# Usage: bench/cost.sh --probe PATH [--build DIR] [--seconds N] [--cases LIST]
#                      [--appearance] [--size WxH] [--max-extra-rss MB] [--out FILE]
#   --probe   the program built with tests/e2e/exit_probe_hooks.cpp (SIGUSR2 opens the
#             dialog through the tray menu's entry), e.g. build/tests/e2e_exit_while_sending
#   --seconds idle span (default 10)
#   --cases   comma-separated, from: default five-clocks clocks-1000 clocks-5000 clocks-1mb
#             label-1mb separator-1mb labels-32k announcements-1mb clocks-7mb clocks-50mb,
#             and the overlay's cases blanks-70 six-clocks twenty-clocks label-1000
#             font150-top-left font150-top-right font150-bottom-left font150-bottom-right
#             (default: all but clocks-50mb and the overlay's cases)
#   --appearance  open the dialog through the tray menu's appearance entry, so that the
#                 editor of the clocks is on show (and laid out) at once
#   --size    the private display's size (default 1920x1080; the font150 cases are meant
#             for 1280x800)
#   --max-extra-rss  fail when a case of at most 1 MB peaks more than MB above "default"
#   --rss-limit      stop a case whose resident memory passes MB (default 2048), so that
#                    a runaway case cannot exhaust a shared machine; its figures read -1
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build probe="" seconds=10 max_extra="" out="" rss_limit=2048 size=1920x1080
cases=default,five-clocks,clocks-1000,clocks-5000,clocks-1mb,label-1mb,separator-1mb,labels-32k,announcements-1mb,clocks-7mb
while [ $# -gt 0 ]; do
  case $1 in
    --probe) probe=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --appearance) export TESSARINE_TEST_OPEN_APPEARANCE=1; shift ;;
    --max-extra-rss) max_extra=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --rss-limit) rss_limit=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$probe" ] || { echo "missing --probe program" >&2; exit 1; }
build=$(cd "$build" && pwd)
probe=$(cd "$(dirname "$probe")" && pwd)/$(basename "$probe")
[ -x "$build/bench/map_time" ] || { echo "missing $build/bench/map_time: build first" >&2; exit 1; }

source "$here/work_folder.sh"
export work build probe seconds cases max_extra rss_limit

# The settings file of a case on stdout (nothing for "default": the program makes its own).
generate() {
  python3 - "$1" <<'EOF'
import json, sys
case = sys.argv[1]
MB = 1 << 20
def clocks(size):
    entry = {"label": "Tokyo", "timezone": "Asia/Tokyo", "offset_hours": 0, "show_date": True}
    n = size // (len(json.dumps(entry)) + 2)
    return [entry] * n
display = {}
top = {}
if case.startswith("clocks-") and case[7:].isdigit():
    entry = {"label": "Tokyo", "timezone": "Asia/Tokyo", "offset_hours": 0, "show_date": True}
    display["clocks"] = [entry] * int(case[7:])
elif case == "clocks-1mb":
    display["clocks"] = clocks(MB - 1024)
elif case == "clocks-7mb":
    display["clocks"] = clocks(7 * MB)
elif case == "clocks-50mb":
    display["clocks"] = clocks(50 * MB)
elif case == "label-1mb":
    display["clocks"] = [{"label": "東" * ((MB - 1024) // 3)}]
elif case == "separator-1mb":
    display["separator"] = "-" * (MB - 1024)
    display["clocks"] = [{"label": "A"}, {"label": "B"}]
elif case == "five-clocks":
    display["clocks"] = [{"label": "World clock %d" % i, "timezone": "UTC"} for i in range(5)]
elif case == "blanks-70":
    display["clocks"] = [{"label": " " * 70}]
elif case in ("six-clocks", "twenty-clocks"):
    n = 6 if case == "six-clocks" else 20
    display["clocks"] = [{"label": "World clock %d" % i, "timezone": "UTC"} for i in range(n)]
elif case == "label-1000":
    display["clocks"] = [{"label": ("Tokyo 東京 " * 100)[:1000]}]
elif case.startswith("font150-"):
    display["font_size"] = 150
    display["position"] = case[len("font150-"):]
    display["clocks"] = [{"label": "World clock %d" % i, "timezone": "UTC"} for i in range(5)]
elif case == "labels-32k":
    display["clocks"] = [{"label": "x" * 32767} for _ in range(5)]
elif case == "announcements-1mb":
    item = {"message": "お知らせ"}
    top["announcements"] = [item] * ((MB - 1024) // (len(json.dumps(item, ensure_ascii=False).encode()) + 2))
if display:
    top["monitors"] = {"0": display}
top["client_id"] = "00000000-0000-4000-8000-000000000000"
sys.stdout.write(json.dumps(top, ensure_ascii=False))
EOF
}

measure() {
  local name=$1 dir="$work/$1" out pid ms t0 sized
  mkdir -p "$dir/tmp" "$dir/appdata/Tessarine"
  mkdir -m 700 "$dir/run"
  [ "$name" = default ] || generate "$name" >"$dir/appdata/Tessarine/clock_settings.json"
  # The announcements go to a closed local port, so the opening fetch fails at once.
  out=$(cd "$dir" && TMPDIR="$dir/tmp" APPDATA="$dir/appdata" XDG_RUNTIME_DIR="$dir/run" \
    TESSARINE_TEST_ANNOUNCEMENTS_URL=http://127.0.0.1:9/ \
    "$build/bench/map_time" 180 -- "$probe" 2>/dev/null)
  pid=${out% *}
  remember_pid "$pid"
  ms=${out#* }
  # Other programs share the machine: a case that runs away is stopped, not waited for.
  (while ours "$pid"; do
     r=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
     if [ "${r:-0}" -gt $((rss_limit * 1024)) ]; then
       echo "$name" >>"$work/over"; signal_ours -9 "$pid"; break
     fi
     sleep 0.2
   done) &
  sleep 2  # let start-up settle
  local rss cpu0 cpu1
  # CPU time of all threads in ns; a case stopped by the guard reads -1 from here on.
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo -1)
  cpu() { { cat /proc/"$pid"/task/*/schedstat 2>/dev/null || true; } | awk '{s += $1} END {print s + 0}'; }
  cpu0=$(cpu)
  sleep "$seconds"
  cpu1=$(cpu)

  # The tray menu's settings entry, through the probe's hook; then wait for the dialog.
  t0=$(date +%s%N)
  signal_ours -USR2 "$pid" || true
  local dialog_ms=-1
  for _ in $(seq 1200); do
    if xdotool search --onlyvisible --pid "$pid" --name "Tessarine - 設定" >/dev/null 2>&1; then
      dialog_ms=$((($(date +%s%N) - t0) / 1000000))
      break
    fi
    ours "$pid" || break
    sleep 0.05
  done
  sleep 1
  local hwm
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo -1)
  sized=$(stat -c %s "$dir/appdata/Tessarine/clock_settings.json" 2>/dev/null || echo 0)
  signal_ours -9 "$pid" || true
  local idle
  idle=$(awk -v a="$cpu0" -v b="$cpu1" -v s="$seconds" 'BEGIN {print (b - a) / 1e6 / s}')
  if grep -qx "$name" "$work/over" 2>/dev/null; then
    rss=-1 hwm=-1 dialog_ms=-1 idle=-1
    echo "$name: stopped past $rss_limit MB" >&2
  fi
  printf '%-20s %10d %9s %11d %13.1f %10d %12d\n' "$name" "$sized" "$ms" "$rss" "$idle" \
    "$dialog_ms" "$hwm" | tee -a "$work/table"
}
export -f generate measure

bash "$here/../scripts/with_xvfb.sh" --size "$size" bash -c '
  set -euo pipefail
  printf "%-20s %10s %9s %11s %13s %10s %12s\n" case "file B" "start ms" "RSS kB" \
    "idle CPU ms/s" "dialog ms" "peak RSS kB"
  for c in ${cases//,/ }; do measure "$c"; done'
[ -z "$out" ] || { mkdir -p "$(dirname "$out")"; cp "$work/table" "$out"; }

status=0
if [ -n "$max_extra" ]; then
  base=$(awk '$1 == "default" {print $7}' "$work/table")
  [ -n "$base" ] || { echo "--max-extra-rss needs the default case" >&2; exit 1; }
  while read -r name size _ _ _ dialog hwm; do
    [ "$size" -le $((1 << 20)) ] || continue
    if [ "$hwm" -gt $((base + max_extra * 1024)) ]; then
      echo "FAIL: $name peaks at $hwm kB, more than $max_extra MB above default ($base kB)" >&2
      status=1
    fi
    if [ "$dialog" -lt 0 ] || [ "$hwm" -lt 0 ]; then
      echo "FAIL: $name: no dialog on show, or stopped" >&2
      status=1
    fi
  done <"$work/table"
fi
exit $status
