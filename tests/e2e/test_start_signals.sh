#!/usr/bin/env bash
# Termination signals and start-up, with the program's own main() and the exit probe's hooks.
# 1. SIGTERM, SIGINT and SIGHUP that arrive while the application object is being made
#    (the start stops itself there, is signalled and continued, so the moment is exact):
#    the start ends as Exit does, with code 0, before it writes or sends anything: no
#    settings file (a first start would create one), no "app_open" at the local analytics
#    server; and the next start runs. The same start continued without a signal writes the
#    file and sends the event, so the checks do see both.
# 2. A signal that came in ignored (`nohup`, a script's background job) stays ignored: the
#    clock runs on after it and still opens its dialog; the other signals still end it.
# Runs under with_xvfb.sh. Usage: test_start_signals.sh PATH_TO_EXIT_PROBE
set -euo pipefail
bin=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/private_instance.sh"
folder=$APPDATA/Tessarine
settings=$folder/clock_settings.json

start_fault_server "$work"
port=$fault_port

# start_probe NAME [ENV_OPTION...]: the probe in the background, sending its analytics to
# /NAME/ok/... and fetching announcements from /NAME/silent/...; pid in $app. The
# dispositions it starts with are the given ones, all others the default (as a desktop
# session starts programs), whatever this script's own are.
start_probe() {
  (cd "$work" && TESSARINE_TEST_GA4_ENDPOINT="http://127.0.0.1:$port/$1/ok/mp/collect" \
    TESSARINE_TEST_ANNOUNCEMENTS_URL="http://127.0.0.1:$port/$1/silent/notices" \
    exec env --default-signal "${@:2}" "$bin" >>"$work/out" 2>>"$work/err") &
  app=$!
  started "$app"
}
# stopped PID: true once PID has stopped itself; false when it ends first or after 30 s.
stopped() {
  local _ state
  for _ in $(seq 600); do
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
    [ "$state" = T ] && return 0
    [ "$state" = Z ] && return 1
    sleep 0.05
  done
  return 1
}
# logged PATTERN: true once the server has logged a matching request; false after 30 s.
logged() {
  local _
  for _ in $(seq 600); do grep -q -- "$1" "$work/requests" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}
# end PID [SIGNAL...]: sends each signal and sets rc to the exit code.
end() {
  local s
  for s in "${@:2}"; do signal_running "$s" "$1"; done
  rc=0
  wait "$1" || rc=$?
}
# ignored SIGNAL PID: whether the kernel has SIGNAL ignored for PID, not caught.
ignored() {
  local n mask
  n=$(kill -l "$1")
  mask=$(awk '$1 == "SigIgn:" {print $2}' "/proc/$2/status")
  (((0x$mask >> (n - 1)) & 1))
}
wait_for_file() {
  local _
  for _ in $(seq 600); do [ -s "$1" ] && return 0; sleep 0.05; done
  return 1
}

# The control: stopped at the same moment and continued without a signal, a first start
# writes its file and sends its event.
start_probe control TESSARINE_TEST_STOP_AT_START=1
check "control: the start stops inside the application object's construction" stopped "$app"
signal_running CONT "$app"
check "control: the start event reaches the server" logged '^http ok POST /control/ok/mp/collect?.*"name": "app_open"'
check "control: the first start writes the settings file" wait_for_file "$settings"
end "$app" TERM
check "control: SIGTERM then ends it with code 0 (got $rc)" test "$rc" -eq 0

for signal in TERM INT HUP; do
  rm -rf "$folder"
  start_probe "start$signal" TESSARINE_TEST_STOP_AT_START=1
  check "SIG$signal at start: the start stops where the application object is made" stopped "$app"
  signal_running "$signal" "$app"
  end "$app" CONT
  check "SIG$signal at start: exit code 0 (got $rc)" test "$rc" -eq 0
  # The instance lock lies beside the settings file and is taken first; nothing else may be.
  written=$(ls -A "$folder" 2>/dev/null | { grep -v '^Tessarine_Lock-.*\.lock$' || true; } | tr '\n' ' ')
  check "SIG$signal at start: no settings file written ($written)" test -z "$written"
  check "SIG$signal at start: no request sent" bash -c "! grep -q ' /start$signal/' '$work/requests'"
done
start_probe after
check "after the signals at start a new start runs" runs "$app"
end "$app" TERM

# Inherited SIG_IGN. After the ignored signal the probe opens the settings dialog (its fetch
# reaching the server shows the event loop ran on past the signal); then another signal
# ends it as Exit does.
for row in "HUP TERM" "INT TERM" "TERM HUP"; do
  read -r signal ender <<<"$row"
  start_probe "ignored$signal" --ignore-signal="$signal"
  # Its overlay, not only its lock (taken before the application object and its hooks).
  check "SIG$signal ignored at start: the clock runs" overlay_shown "$app"
  check "SIG$signal ignored at start: it stays ignored" ignored "$signal" "$app"
  signal_running "$signal" "$app"
  signal_running USR2 "$app"
  check "SIG$signal ignored at start: after SIG$signal the dialog still opens" \
    logged "^http silent GET /ignored$signal/"
  check "SIG$signal ignored at start: and the clock still runs" kill -0 "$app"
  end "$app" "$ender"
  check "SIG$signal ignored at start: SIG$ender ends it with code 0 (got $rc)" test "$rc" -eq 0
done

if [ "$failed" -ne 0 ]; then
  echo "requests:" >&2; cat "$work/requests" >&2 || true
  echo "stdout:" >&2; cat "$work/out" >&2; echo "stderr:" >&2; cat "$work/err" >&2
fi
finish
