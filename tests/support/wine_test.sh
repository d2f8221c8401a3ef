#!/usr/bin/env bash
# CTest's cross-compiling emulator for the Windows build: runs one test program under Wine
# in the run's shared prefix (wine_prefix.sh makes it), with APPDATA, TEMP and TMP of its
# own, and the Qt and mingw runtime DLLs on its PATH.
# Usage: wine_test.sh PREFIX LAUNCHER DLL_DIRS PROGRAM [ARGS...]   (DLL_DIRS: colon-separated)
set -euo pipefail
prefix=$1 launcher=$2 dll_dirs=$3
shift 3
[ -f "$prefix/.tessarine-ready" ] || { echo "no Wine prefix at $prefix (run the wine_prefix test)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/appdata" "$work/temp"
win() { printf 'Z:%s' "${1//\//\\}"; }
wine_path=""
IFS=: read -ra dirs <<<"$dll_dirs"
for d in "${dirs[@]}"; do wine_path+="${wine_path:+;}$(win "$d")"; done
# Wine's Windows time zone comes from the Linux TZ of whichever process starts its server,
# so every program of the run gets the same one.
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEPATH=$wine_path TZ=Europe/Berlin
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine keeps QT_* variables from Windows programs, so the launcher sets them. Without a
# console window Qt would log to the debugger, not to the test's output. Wine takes its
# time zone from the Linux TZ of each process, and a process that a test starts gets the
# test's environment: every one must name the same zone, or one that starts without it
# puts UTC in the registry's time zone for all. The C runtime would read an IANA name as a
# rule, so the programs get the zone as the rule that both read alike.
vars=("APPDATA=$(win "$work/appdata")" "TEMP=$(win "$work/temp")" "TMP=$(win "$work/temp")"
      QT_FORCE_STDERR_LOGGING=1 "TZ=CET-1CEST,M3.5.0,M10.5.0/3")
while IFS= read -r -d '' pair; do
  case "$pair" in QT_*) vars+=("$pair") ;; esac
done < <(env -0)
program=$1
shift
# Wine hands its Unix stderr to every process it starts, and Wine's desktop process
# (explorer.exe /desktop), started by the first program that needs a window (Qt's event
# dispatcher makes one), lives on until the desktop has gone unused for a second: in a
# parallel run, until the end of the run. Holding CTest's pipe it kept a finished test from
# ending, so Wine gets a file of the test's own, copied to the test's output until the
# launcher (and with it the test program) has ended.
# Under load, Wine 8 now and then loses a process in its own loader before the program is
# loaded (about one start in 3,000 on two loaded cores): `wine` ends with 1 and prints
# nothing. The launcher marks its start in a file, so only a launcher that never ran is
# started again, and each time is named in the test's output. Its own children are its
# business (windows_env_launcher.cpp).
output=$work/output
started=$work/started
export TESSARINE_LAUNCHER_STARTED
TESSARINE_LAUNCHER_STARTED=$(win "$started")
for attempt in 1 2 3; do
  : >"$output"
  rm -f "$started"
  wine "$launcher" "${vars[@]}" -- "$(win "$program")" "$@" </dev/null >"$output" 2>&1 &
  wine_pid=$!
  tail -n +1 -s 0.1 -f --pid="$wine_pid" "$output" &
  tail_pid=$!
  rc=0
  wait "$wine_pid" || rc=$?
  wait "$tail_pid" || true
  [ "$rc" -ne 0 ] && [ ! -e "$started" ] || break
  echo "wine_test.sh: Wine did not start the launcher (exit code $rc, attempt $attempt)" >&2
done
# Without that window the program ran with no timers and no socket events: it tested nothing
# that needs them, whatever it returned.
if grep -q 'CreateWindow() for QEventDispatcherWin32 internal window failed' "$output"; then
  echo "wine_test.sh: Wine gave the program no window for its event dispatcher, so it ran" \
    "without timers or socket events; this is no test (is Wine's desktop held up?)" >&2
  exit 1
fi
exit "$rc"
