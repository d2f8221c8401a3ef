#!/usr/bin/env bash
# What the largest settings files cost the whole program: files at the reader's bounds
# (values and bytes), past them, and objects of many members. For each generated file:
# whether the program accepted it (a refused file is kept as .bak or left alone, and the
# program starts on defaults), the time to the first window, the time from the tray menu's
# settings entry to the dialog on show, the time from pressing its Save button to the
# dialog closed (Save succeeded), the peak resident memory (VmHWM) once the dialog was
# open and saved, and how long SIGTERM takes to end the program: during start-up (the
# slowest of three moments), with the dialog open, and after the Save. Each start has its
# own APPDATA, TMPDIR and XDG_RUNTIME_DIR on one private Xvfb display. Figures are
# printed, never judged, except with the --max options.
#
# Usage: bench/file_limits.sh --probe PATH [--build DIR] [--cases LIST]
#                             [--max-extra-rss MB] [--max-start-ms MS] [--max-save-ms MS]
#                             [--max-term-ms MS] [--out FILE]
#   --probe   the program built with tests/e2e/exit_probe_hooks.cpp (SIGUSR2 opens the
#             dialog through the tray menu's entry, and presses Save in the open dialog),
#             e.g. build/tests/e2e_exit_while_sending
#   --cases   comma-separated, from: default clocks-5000 clocks-at-cap objects-at-cap
#             zeros-at-cap text-at-cap members-30000 members-60000 members-124000
#             monitor-keys-120000 empty-clocks-200000 zeros-over-cap legacy-over-cap
#             legacy-at-cap zeros-15mb objects-60mb zeros-60mb clocks-60mb (default: all)
#   --max-extra-rss  fail when a case peaks more than MB above "default", when a case
#                    shows no dialog or its Save does not close it, or when a file that
#                    is within every bound (5 000 clocks, the many members) is refused
#   --max-start-ms   fail when an accepted file takes longer to the first window
#   --max-save-ms    fail when a Save takes longer to close the dialog
#   --max-term-ms    fail when SIGTERM takes longer at any of the moments measured
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build probe="" max_extra="" max_start="" max_save="" max_term="" out=""
cases=default,clocks-5000,clocks-at-cap,objects-at-cap,zeros-at-cap,text-at-cap
cases+=,members-30000,members-60000,members-124000,monitor-keys-120000,empty-clocks-200000
cases+=,zeros-over-cap,legacy-over-cap,legacy-at-cap,zeros-15mb,objects-60mb,zeros-60mb
cases+=,clocks-60mb
while [ $# -gt 0 ]; do
  case $1 in
    --probe) probe=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --max-extra-rss) max_extra=$2; shift 2 ;;
    --max-start-ms) max_start=$2; shift 2 ;;
    --max-save-ms) max_save=$2; shift 2 ;;
    --max-term-ms) max_term=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$probe" ] || { echo "missing --probe program" >&2; exit 1; }
build=$(cd "$build" && pwd)
probe=$(cd "$(dirname "$probe")" && pwd)/$(basename "$probe")
[ -x "$build/bench/map_time" ] || { echo "missing $build/bench/map_time: build first" >&2; exit 1; }

source "$here/work_folder.sh"
defaults_file=$(cd "$here/../tests/data/settings" && pwd)/first_start.expected.json
export work build probe cases defaults_file

# The settings file of a case on stdout (nothing for "default": the program makes its own).
# The bounds are those of settings/json_reader.h and settings/settings_file.h: 250 000
# values (member names included) and 8 MiB.
generate() {
  python3 - "$1" <<'EOF'
import json, os, sys
case = sys.argv[1]
MB = 1 << 20
VALUES = 250000
ID = '"client_id": "00000000-0000-4000-8000-000000000000"'
CLOCK = '{"label": "Tokyo", "timezone": "Asia/Tokyo", "offset_hours": 9, "show_date": true}'
def rep(item, n, sep=","):
    return (item + sep) * (n - 1) + item
def display(clocks):
    return '{%s, "monitors": {"0": {"clocks": [%s]}}}' % (ID, rep(CLOCK, clocks, ", "))
def member(name, values):
    return '{%s, "monitors": {}, "%s": %s}' % (ID, name, values)
# The program's own file with more in it, in the layout Save writes.
def own_file(change):
    with open(os.environ["defaults_file"], encoding="ascii") as f:
        record = json.loads(f.read().replace("@CLIENT_ID@", ID.split('"')[3]))
    change(record)
    return json.dumps(record, indent=4).replace("\n", "\r\n")
def many(n):
    return {"m%d" % i: 0 for i in range(n)}
out = ""
# 100 values are left for the members that the load adds from the defaults and the frame
# around the list.
if case == "clocks-5000":
    out = display(5000)
elif case == "clocks-at-cap":
    out = display((VALUES - 100) // 9)
elif case == "objects-at-cap":
    out = member("x", "[" + rep("{}", VALUES - 100) + "]")
elif case == "zeros-at-cap":
    out = member("x", "[" + rep("0", VALUES - 100) + "]")
elif case == "text-at-cap":
    out = member("x", '"' + "x" * (8 * MB - 4096) + '"')
elif case.startswith("members-"):
    out = own_file(lambda r: r.update(many(int(case.split("-")[1]))))
elif case.startswith("monitor-keys-"):
    out = own_file(lambda r: r.update(monitors=many(int(case.split("-")[2]))))
elif case.startswith("empty-clocks-"):
    n = int(case.split("-")[2])
    out = own_file(lambda r: r.update(monitors={"0": {"clocks": [{}] * n}}))
elif case == "zeros-over-cap":
    out = member("x", "[" + rep("0", VALUES + 1) + "]")
elif case == "legacy-over-cap":
    # No "monitors": the old layout's clocks are copied to ten displays.
    out = '{%s, "clocks": [%s]}' % (ID, rep(CLOCK, 5000, ", "))
elif case == "legacy-at-cap":
    out = '{%s, "clocks": [%s]}' % (ID, rep(CLOCK, (VALUES - 100) // 9, ", "))
elif case == "zeros-15mb":
    out = member("x", "[" + rep("0", 15 * MB // 2) + "]")
elif case == "objects-60mb":
    out = member("x", "[" + rep("{}", 60 * MB // 3) + "]")
elif case == "zeros-60mb":
    out = member("x", "[" + rep("0", 60 * MB // 2) + "]")
elif case == "clocks-60mb":
    out = display(60 * MB // (len(CLOCK) + 2))
sys.stdout.write(out)
EOF
}

# Milliseconds until process $1 has ended after SIGTERM, -1 past 10 s. An ended process
# that its parent has not reaped yet (state Z) counts as ended.
term_ms() {
  local pid=$1 t0
  t0=$(date +%s%N)
  signal_ours -TERM "$pid" || { echo 0; return; }
  for _ in $(seq 1000); do
    if ! ours "$pid" ||
       [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ]; then
      echo $((($(date +%s%N) - t0) / 1000000))
      return
    fi
    sleep 0.01
  done
  echo -1
}

prepare() {
  local dir=$1 name=$2
  rm -rf "$dir"
  mkdir -p "$dir/tmp" "$dir/appdata/Tessarine"
  mkdir -m 700 "$dir/run"
  [ "$name" = default ] || cp "$work/$name.json" "$dir/appdata/Tessarine/clock_settings.json"
}

# Runs in a subshell only (started with & or inside $(...)): the command replaces it, so
# that the pid $! gives is the program's own, and a signal sent to it reaches the program.
run_env() {
  local dir=$1
  shift
  # The announcements go to a closed local port, so the opening fetch fails at once.
  cd "$dir" && TMPDIR="$dir/tmp" APPDATA="$dir/appdata" XDG_RUNTIME_DIR="$dir/run" \
    TESSARINE_TEST_ANNOUNCEMENTS_URL=http://127.0.0.1:9/ exec "$@"
}

measure() {
  local name=$1 dir="$work/$1" out pid ms size accepted
  [ "$name" = default ] || generate "$name" >"$work/$name.json"
  size=$(stat -c %s "$work/$name.json" 2>/dev/null || echo 0)

  # SIGTERM during start-up, at three moments of it (the instance lock taken, the file
  # being read, the windows being made); the slowest answer counts.
  local term_start=0 delay t
  for delay in 0.2 0.4 0.8; do
    prepare "$dir" "$name"
    run_env "$dir" "$probe" >/dev/null 2>&1 &
    pid=$!
    remember_pid "$pid"
    sleep "$delay"
    t=$(term_ms "$pid")
    wait "$pid" 2>/dev/null || true
    if [ "$t" -lt 0 ] || [ "$term_start" -lt 0 ]; then term_start=-1
    elif [ "$t" -gt "$term_start" ]; then term_start=$t; fi
  done

  start_mapped "$dir" "$name"
  local start_ms=$ms file="$dir/appdata/Tessarine/clock_settings.json"
  # Accepted: kept as it was (no backup made) and within the byte cap.
  accepted=no
  if [ "$name" = default ] ||
     { [ ! -e "$file.bak" ] && [ "$size" -le $((8 << 20)) ] && cmp -s "$file" "$work/$name.json"; }; then
    accepted=yes
  fi

  local dialog_ms save_ms=-1
  signal_ours -USR2 "$pid" || true
  dialog_ms=$(dialog_ms "$pid" shown)
  sleep 1
  if [ "$dialog_ms" -ge 0 ]; then
    signal_ours -USR2 "$pid" || true
    save_ms=$(dialog_ms "$pid" gone)
  fi
  sleep 1
  local hwm term_dialog term_saved
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo -1)
  term_saved=$(term_ms "$pid")
  signal_ours -9 "$pid" || true

  # Once more, for SIGTERM with the dialog open.
  start_mapped "$dir" "$name"
  signal_ours -USR2 "$pid" || true
  term_dialog=-1
  if [ "$(dialog_ms "$pid" shown)" -ge 0 ]; then
    sleep 1
    term_dialog=$(term_ms "$pid")
  fi
  signal_ours -9 "$pid" || true
  printf '%-20s %10d %-8s %9s %10d %8d %12d %10d %10d %10d\n' "$name" "$size" "$accepted" \
    "$start_ms" "$dialog_ms" "$save_ms" "$hwm" "$term_start" "$term_dialog" "$term_saved" |
    tee -a "$work/table"
}

# Starts the program on a case's file as `measure` does and waits for its first window:
# sets pid and ms (-1 when no window came).
start_mapped() {
  local dir=$1 name=$2 out
  prepare "$dir" "$name"
  out=$(run_env "$dir" "$build/bench/map_time" 180 -- "$probe" 2>/dev/null)
  pid=${out% *}
  remember_pid "$pid"
  ms=$(printf '%.0f' "${out#* }")
  # Other programs share the machine: a case that runs away is stopped, not waited for.
  (while ours "$pid"; do
     r=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
     if [ "${r:-0}" -gt $((2048 * 1024)) ]; then
       echo "$name stopped past 2 GB" >&2; signal_ours -9 "$pid"; break
     fi
     sleep 0.2
   done) &
  sleep 1
}

# Whether process $1 has a dialog window on show. Its type tells it from the overlay, which
# a search by the dialog's title finds as well.
dialog_on_show() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG &&
      return 0
  done
  return 1
}

# Milliseconds until the dialog of process $1 is on show ($2 shown) or gone ($2 gone),
# -1 past 60 s or when the process ended.
dialog_ms() {
  local pid=$1 want=$2 t0 seen
  t0=$(date +%s%N)
  for _ in $(seq 1200); do
    seen=gone
    ! dialog_on_show "$pid" || seen=shown
    if [ "$seen" = "$want" ]; then
      echo $((($(date +%s%N) - t0) / 1000000))
      return
    fi
    ours "$pid" || break
    sleep 0.05
  done
  echo -1
}
export -f generate term_ms prepare run_env measure start_mapped dialog_on_show dialog_ms

bash "$here/../scripts/with_xvfb.sh" --size 1920x1080 bash -c '
  set -euo pipefail
  printf "%-20s %10s %-8s %9s %10s %8s %12s %10s %10s %10s\n" case "file B" accepted \
    "start ms" "dialog ms" "save ms" "peak RSS kB" "TERM@start" "TERM@dlg" "TERM@saved"
  for c in ${cases//,/ }; do measure "$c"; done'
[ -z "$out" ] || { mkdir -p "$(dirname "$out")"; cp "$work/table" "$out"; }

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}
# A bound given and a figure past it, or no figure at all (-1).
past() {
  [ -n "$2" ] && { [ "$1" -lt 0 ] || [ "$1" -gt "$2" ]; }
}
base=$(awk '$1 == "default" {print $7}' "$work/table")
[ -z "$max_extra" ] || [ -n "$base" ] || { echo "--max-extra-rss needs the default case" >&2; exit 1; }
while read -r name _ accepted start dialog save hwm term_start term_dialog term_saved; do
  [ "$name" != case ] || continue
  if [ -n "$max_extra" ]; then
    if [ "$hwm" -lt 0 ] || [ "$hwm" -gt $((base + max_extra * 1024)) ]; then
      fail "$name peaks at $hwm kB, more than $max_extra MB above default ($base kB)"
    fi
    [ "$dialog" -ge 0 ] || fail "$name: no dialog on show"
    [ "$save" -ge 0 ] || fail "$name: Save did not close the dialog"
    case $name in
      clocks-5000 | members-* | monitor-keys-* | empty-clocks-*)
        [ "$accepted" = yes ] || fail "$name was refused" ;;
    esac
  fi
  if [ "$accepted" = yes ] && past "$start" "$max_start"; then
    fail "$name: $start ms to the first window, more than $max_start"
  fi
  ! past "$save" "$max_save" || fail "$name: Save took $save ms, more than $max_save"
  for t in "$term_start" "$term_dialog" "$term_saved"; do
    ! past "$t" "$max_term" || fail "$name: SIGTERM took $t ms, more than $max_term"
  done
done <"$work/table"
exit $status
