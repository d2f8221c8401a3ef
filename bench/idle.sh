#!/usr/bin/env bash
# Idle cost of the whole program next to the floor (the least a Qt overlay clock can cost,
# bench/floor_clock.cpp) and xclock, side by side on one private Xvfb display with a
# compositor. For each: CPU time over the measured span (all threads, from
# /proc/PID/task/*/schedstat), peak resident memory (VmHWM), voluntary context switches per
# second (all threads), and the time from start to the first window mapped (median of
# --starts launches); then the program's ratios to the floor.
# Runs two scenes: default settings on one screen, and "monitor": "all" on three screens
# (three RandR monitors), where the program's figures are also given per window.
#
# Usage: bench/idle.sh [--build DIR] [--seconds N] [--starts N] [--scene one|three|both]
#                      [--threads]
#   --seconds  length of the measured span (default 60); --seconds 10 is a quick run
#   --starts   launches of each program for the start time (default 5)
#   --threads  also list each process's threads with their CPU time and switches
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build seconds=60 starts=5 scene=both threads=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --starts) starts=$2; shift 2 ;;
    --scene) scene=$2; shift 2 ;;
    --threads) threads=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
for f in tessarine bench/floor_clock bench/map_time; do
  [ -x "$build/$f" ] || { echo "missing $build/$f: build first" >&2; exit 1; }
done
command -v xclock >/dev/null || { echo "xclock missing (Debian package x11-apps)" >&2; exit 1; }

source "$here/work_folder.sh"
export work build seconds starts threads

# One scene on the current display. $1: scene name, $2: number of overlay windows the
# program shows in it.
run_scene() {
  local name=$1 windows=$2
  xcompmgr >/dev/null 2>&1 &
  remember_pid $!
  sleep 0.5

  local programs=(program floor xclock)
  # Starts one instance of a program; prints "PID MS".
  launch() {
    local dir="$work/$name/$1/$2"
    mkdir -p "$dir/tmp"
    case $1 in
      program)
        # One settings folder for the scene, so later starts find their file as a daily
        # start does; the instance lock lives in each start's own temporary folder.
        local appdata="$work/$name/appdata"
        if [ ! -d "$appdata" ]; then
          mkdir -p "$appdata/Tessarine"
          [ "$windows" -gt 1 ] && printf '{"monitor": "all"}' >"$appdata/Tessarine/clock_settings.json"
        fi
        (cd "$build" && TMPDIR="$dir/tmp" APPDATA="$appdata" exec bench/map_time -- ./tessarine) ;;
      floor) (cd "$build" && TMPDIR="$dir/tmp" exec bench/map_time -- bench/floor_clock) ;;
      xclock) "$build/bench/map_time" -- xclock -digital -update 1 ;;
    esac 2>/dev/null
  }
  declare -A pid
  local i p out
  # Round robin, so that no program alone profits from warm caches; the last instance of
  # each stays for the idle span.
  for ((i = 1; i <= starts; i++)); do
    for p in "${programs[@]}"; do
      out=$(launch "$p" "$i") || { echo "$p: no window mapped" >&2; exit 1; }
      remember_pid "${out% *}"
      echo "${out#* }" >>"$work/$name/$p.start"
      if [ "$i" -lt "$starts" ]; then
        signal_ours -TERM "${out% *}"
        sleep 0.3
      else
        pid[$p]=${out% *}
      fi
    done
  done
  sleep 2  # let start-up settle

  # "tid cpu_ns voluntary_switches name" for every thread of a process.
  sample() {
    local t
    for t in /proc/"$1"/task/*; do
      read -r ns _ <"$t/schedstat" || continue
      echo "${t##*/} $ns $(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status") $(tr ' ' _ <"$t/comm")"
    done
  }
  for p in "${programs[@]}"; do sample "${pid[$p]}" >"$work/$name/$p.t0"; done
  sleep "$seconds"
  for p in "${programs[@]}"; do
    sample "${pid[$p]}" >"$work/$name/$p.t1"
    awk '/^VmHWM/ {print $2}' "/proc/${pid[$p]}/status" >"$work/$name/$p.hwm"
  done
  for p in "${programs[@]}"; do signal_ours -TERM "${pid[$p]}" || true; done

  # Per-thread differences; threads born during the span count from zero, threads that
  # ended during it are left out (a thread pool's idle threads end 30 s after their last
  # task, so this loses at most a start-up's worth).
  for p in "${programs[@]}"; do
    awk 'NR == FNR {ns[$1] = $2; cs[$1] = $3; next}
         {print $4, ($2 - ns[$1]) / 1e6, $3 - cs[$1]}' \
      "$work/$name/$p.t0" "$work/$name/$p.t1" >"$work/$name/$p.threads"
  done

  echo
  echo "== $name: $windows overlay window(s), $seconds s"
  printf '%-9s %10s %11s %12s %12s %8s\n' "" "CPU ms" "peak RSS kB" "vol. cs/s" "start ms" "threads"
  for p in "${programs[@]}"; do
    awk -v p="$p" -v s="$seconds" -v hwm="$(cat "$work/$name/$p.hwm")" \
        -v start="$(sort -n "$work/$name/$p.start" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')" \
      '{cpu += $2; cs += $3; n++}
       END {printf "%-9s %10.1f %11d %12.2f %12.1f %8d\n", p, cpu, hwm, cs / s, start, n}' \
      "$work/$name/$p.threads" | tee -a "$work/$name/table"
  done
  awk -v w="$windows" '
    {cpu[$1] = $2; rss[$1] = $3; cs[$1] = $4; st[$1] = $5}
    END {
      printf "program / floor: CPU %.2f, vol. cs %.2f, peak RSS %.2f, start %.2f\n",
        cpu["program"] / cpu["floor"], cs["program"] / cs["floor"],
        rss["program"] / rss["floor"], st["program"] / st["floor"]
      if (w > 1) printf "per window:      CPU %.2f, vol. cs %.2f\n",
        cpu["program"] / w / cpu["floor"], cs["program"] / w / cs["floor"]
    }' "$work/$name/table"
  if [ "$threads" = 1 ]; then
    for p in "${programs[@]}"; do
      echo "  $p threads (name, CPU ms, voluntary switches):"
      sort -k2 -nr "$work/$name/$p.threads" | awk '{printf "    %-16s %9.1f %7d\n", $1, $2, $3}'
    done
  fi
}
export -f run_scene

if [ "$scene" = one ] || [ "$scene" = both ]; then
  bash "$here/../scripts/with_xvfb.sh" --size 1920x1080 bash -c 'set -euo pipefail; run_scene one-screen 1'
fi
if [ "$scene" = three ] || [ "$scene" = both ]; then
  bash "$here/../scripts/with_xvfb.sh" --size 5760x1080 bash -c 'set -euo pipefail
    xrandr --setmonitor S0 1920/508x1080/286+0+0 screen >/dev/null
    xrandr --setmonitor S1 1920/508x1080/286+1920+0 none >/dev/null
    xrandr --setmonitor S2 1920/508x1080/286+3840+0 none >/dev/null
    run_scene three-screens 3'
fi
