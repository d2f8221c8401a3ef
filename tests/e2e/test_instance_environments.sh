#!/usr/bin/env bash
# The real program on signals, without a display, beside another user's instance and
# with runtime or temporary folders it cannot write. Runs under with_xvfb.sh; the lock
# cases run on the offscreen platform. The cases of another user need root (skipped
# otherwise). Usage: test_instance_environments.sh PATH_TO_TESSARINE
set -euo pipefail
bin=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/private_instance.sh"
settings=$APPDATA/Tessarine/clock_settings.json

# stop PID SIGNAL: sends it and sets rc to the exit code.
stop() { signal_running "$2" "$1"; rc=0; wait "$1" || rc=$?; }

# Each signal ends the program as Exit does, once it is running: code 0, nothing
# written, and the lock given back, so the next start runs.
start; pid=$started
check "the first start runs and shows its overlay" overlay_shown "$pid"
stop "$pid" TERM
for signal in TERM INT HUP; do
  cp "$settings" "$work/before.json"
  start; pid=$started
  check "SIG$signal: the start before it runs" runs "$pid"
  check "SIG$signal: the start before it shows its overlay" overlay_shown "$pid"
  stop "$pid" "$signal"
  check "SIG$signal: exit code 0 (got $rc)" test "$rc" -eq 0
  check "SIG$signal: the settings file is unchanged" cmp -s "$settings" "$work/before.json"
done
start; pid=$started
check "after the signals a new start runs" runs "$pid"
stop "$pid" KILL

# No display: one line on standard error and exit code 1, instead of Qt's abort.
for display in "" ":65000"; do
  what=${display:-unset}
  rc=0
  (cd "$work" && env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
    DISPLAY="$display" timeout 60 "$bin" >"$work/out" 2>"$work/err") || rc=$?
  check "DISPLAY $what: exit code 1 (got $rc)" test "$rc" -eq 1
  check "DISPLAY $what: one line on stderr (got $(wc -l <"$work/err"))" \
    test "$(wc -l <"$work/err")" -eq 1 -a "$(grep -c '^tessarine: ' "$work/err")" -eq 1
  check "DISPLAY $what: nothing on stdout" test ! -s "$work/out"
done

# A second start without a display while one runs ends as every second start does:
# at once, silently, with code 0 (the lock needs no display).
start; pid=$started
check "a clock runs on the display" overlay_shown "$pid"
rc=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
  timeout 60 "$bin" >"$work/out" 2>"$work/err") || rc=$?
check "second start without a display: exit code 0 (got $rc)" test "$rc" -eq 0
check "second start without a display: nothing on stderr ($(head -c 200 "$work/err"))" \
  test ! -s "$work/err"
check "second start without a display: nothing on stdout" test ! -s "$work/out"
check "second start without a display: the first runs on" kill -0 "$pid"
stop "$pid" KILL

# start_as UID RUNTIME TMP: the program as that user on the offscreen platform, with its
# own settings folder and the given runtime and temporary folders.
start_as() {
  local home=$work/user$1 as=()
  mkdir -p "$home/appdata/Tessarine" "$home/home"
  if [ "$1" -ne "$(id -u)" ]; then
    chown -R "$1:$1" "$home"
    as=(setpriv --reuid="$1" --regid="$1" --clear-groups)
  fi
  (cd "$home" && exec env HOME="$home/home" APPDATA="$home/appdata" XDG_RUNTIME_DIR="$2" \
    TMPDIR="$3" QT_QPA_PLATFORM=offscreen "${as[@]}" "$bin" >>"$work/log" 2>&1) &
  started=$!
  started "$started"
}
# A second start as UID with those folders exits 0, leaving PID running.
second_as_exits() {
  local second
  start_as "$1" "$2" "$3"; second=$started
  rc=0; wait "$second" || rc=$?
  [ "$rc" -eq 0 ] && kill -0 "$4" 2>/dev/null
}
runtime_of() { mkdir -p "$work/run$1"; chown "$1:$1" "$work/run$1"; chmod 700 "$work/run$1"; }

# Another user's instance, running, ended by SIGTERM or killed, never counts; the temporary
# folder is shared, as /tmp is.
nobody=65534
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$work"
  shared=$work/shared_tmp
  mkdir -m 1777 "$shared"
  runtime_of 0; runtime_of "$nobody"
  for pair in "0 $nobody" "$nobody 0"; do
    read -r first other <<<"$pair"
    for end in running TERM KILL; do
      case="user $first's instance $end, user $other starts"
      start_as "$first" "$work/run$first" "$shared"; holder=$started
      check "$case: the first runs" runs "$holder"
      if [ "$end" != running ]; then stop "$holder" "$end"; fi
      start_as "$other" "$work/run$other" "$shared"; pid=$started
      check "$case: the start runs" runs "$pid"
      check "$case: a second start of user $other exits 0" \
        second_as_exits "$other" "$work/run$other" "$shared" "$pid"
      signal_running KILL "$holder" "$pid"
      wait "$holder" "$pid" 2>/dev/null || true
    done
  done
else
  echo "SKIP: another user's instance (needs root)"
fi

# A runtime folder, or a temporary folder as well, that the user cannot write (as after
# su): the clock runs and holds its lock in the next place, so a second start exits 0.
# The user's own folders without write permission; as root the user is nobody (root
# writes anywhere).
user=$(id -u)
if [ "$user" -eq 0 ]; then user=$nobody; fi
locked=$work/locked writable=$work/writable
mkdir -p "$locked" "$writable"
chown "$user:$user" "$locked" "$writable"
chmod 500 "$locked"
for row in "runtime:$locked:$writable:$writable" "runtime and temporary:$locked:$locked:$work/user$user/appdata/Tessarine"; do
  IFS=: read -r what runtime temp lock_folder <<<"$row"
  start_as "$user" "$runtime" "$temp"; pid=$started
  check "$what folder unwritable: the start runs" runs "$pid"
  check "$what folder unwritable: its lock file is in $lock_folder" \
    bash -c "ls '$lock_folder' | grep -q '^Tessarine_Lock.*\.lock$'"
  check "$what folder unwritable: a second start exits 0" second_as_exits "$user" "$runtime" "$temp" "$pid"
  stop "$pid" KILL
done

finish
