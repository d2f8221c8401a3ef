#!/usr/bin/env bash
# Another local user against this user's clock, on the real program under Xvfb: each
# attack on the instance lock through a shared temporary folder, two starts of the user
# in different environments, and a settings folder the other user made first in a shared
# APPDATA. Both users are throwaway uids (setpriv), so this needs root; it exits 77
# (skipped) otherwise. Usage: test_lock_attacks.sh PATH_TO_TESSARINE
set -euo pipefail
bin=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: acting as two other local users needs root"
  exit 77
fi
source "$here/private_instance.sh"
chmod 755 "$work"
me=64101 them=64102
as() { setpriv --reuid="$1" --regid="$1" --clear-groups "${@:2}"; }

# The user's own folders, and a public one of theirs (0755) holding files others may
# name: notes.txt, writable by all, and todo.txt, private.
mine=$work/mine public=$work/public
mkdir -p "$mine/home" "$mine/appdata" "$mine/run" "$mine/tmpA" "$mine/tmpB" "$public"
printf 'my notes' >"$public/notes.txt"
printf 'my todo list' >"$public/todo.txt"
chmod 666 "$public/notes.txt"
chmod 600 "$public/todo.txt"
chown -R "$me:$me" "$mine" "$public"
chmod 700 "$mine" "$mine/run"
# Shared folders, as /tmp is: anyone may make files there.
shared_tmp=$work/shared_tmp shared_appdata=$work/shared_appdata
mkdir -m 1777 "$shared_tmp" "$shared_appdata"

# as_me [VAR=VALUE...] -- COMMAND...: COMMAND as the user in their folder, with
# XDG_RUNTIME_DIR unset and the shared temporary folder unless the assignments say
# otherwise.
as_me() {
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  cd "$mine" && exec env -u XDG_RUNTIME_DIR HOME="$mine/home" APPDATA="$mine/appdata" \
    TMPDIR="$shared_tmp" "${vars[@]}" setpriv --reuid="$me" --regid="$me" --clear-groups "$@" \
    >>"$work/log" 2>&1
}
# start_me [VAR=VALUE...]: the program as the user, in the background; its pid in $started.
start_me() {
  (as_me "$@" -- "$bin") &
  started=$!
  started "$started"
}
# second_exits PID [VAR=VALUE...]: another start exits 0 within 30 s, and PID runs on.
second_exits() {
  local pid=$1 rc=0
  shift
  (as_me "$@" -- timeout 30 "$bin") || rc=$?
  [ "$rc" -eq 0 ] && kill -0 "$pid" 2>/dev/null
}
end() { signal_running KILL "$@"; wait "$@" 2>/dev/null || true; }
# The names a lock of the user's could have in a temporary folder.
lock_names=("Tessarine_Lock-$me.lock" "Tessarine_Lock.lock")

# 1a. The other user makes the lock's names in the shared temporary folder first (a
# file, a link to /dev/null, a FIFO), lets the first clock start, then removes them.
for kind in file devnull fifo; do
  find "$shared_tmp" -mindepth 1 -delete
  for name in "${lock_names[@]}"; do
    case $kind in
      file) as "$them" touch "$shared_tmp/$name" ;;
      devnull) as "$them" ln -s /dev/null "$shared_tmp/$name" ;;
      fifo) as "$them" mkfifo "$shared_tmp/$name" ;;
    esac
  done
  start_me; first=$started
  check "their $kind at the lock path: my first clock runs" runs "$first"
  for name in "${lock_names[@]}"; do as "$them" rm -f "$shared_tmp/$name"; done
  check "their $kind at the lock path, then removed: my second start exits 0" \
    second_exits "$first"
  end "$first"
done

# 1b. A cleaner empties the shared temporary folder while the clock runs.
start_me; first=$started
check "cleaner: my first clock runs" runs "$first"
find "$shared_tmp" -mindepth 1 -delete
check "cleaner: after the temporary folder is emptied a second start exits 0" \
  second_exits "$first"
end "$first"

# 1c. Two starts in different environments: a runtime folder and temporary folder A,
# then (as after su) no runtime folder and temporary folder B.
start_me XDG_RUNTIME_DIR="$mine/run" TMPDIR="$mine/tmpA"; first=$started
check "two environments: the first runs" runs "$first"
check "two environments: the second start exits 0" second_exits "$first" TMPDIR="$mine/tmpB"
end "$first"

# 2. A second name of my notes.txt at the lock paths, held with flock -x by them: my
# clock neither locks nor changes the file, and it starts.
find "$shared_tmp" -mindepth 1 -delete
for name in "${lock_names[@]}"; do as "$them" ln "$public/notes.txt" "$shared_tmp/$name"; done
# One process holds it (flock's lock stays with the descriptor that sleep inherits).
setpriv --reuid="$them" --regid="$them" --clear-groups bash -c \
  'exec 9<"$0" && flock -x 9 && exec sleep 600' "$shared_tmp/${lock_names[0]}" >/dev/null 2>&1 &
holder=$!
started "$holder"
for _ in $(seq 600); do
  flock -n "$shared_tmp/${lock_names[0]}" true || break
  sleep 0.05
done
start_me; first=$started
check "their hard link, held: my clock starts" runs "$first"
check "their hard link: my notes.txt keeps its mode 666" test "$(stat -c %a "$public/notes.txt")" = 666
check "their hard link: my notes.txt keeps its bytes" test "$(cat "$public/notes.txt")" = "my notes"
check "their hard link: a second start exits 0" second_exits "$first"
end "$first" "$holder"
rm -f "${lock_names[@]/#/$shared_tmp/}"

# 3. In a shared APPDATA they made Tessarine/ (0777) first, with clock_settings.json a
# link to my todo.txt: my clock shows its defaults and writes nothing there.
theirs=$shared_appdata/Tessarine
as "$them" mkdir -m 777 "$theirs"
as "$them" ln -s "$public/todo.txt" "$theirs/clock_settings.json"
listing_before=$(ls -A "$theirs")
start_me APPDATA="$shared_appdata" XDG_RUNTIME_DIR="$mine/run"; first=$started
check "their settings folder: my clock shows its overlay" overlay_shown "$first"
check "their settings folder: my todo.txt keeps its bytes" \
  test "$(cat "$public/todo.txt")" = "my todo list"
check "their settings folder: my todo.txt keeps its mode 600" \
  test "$(stat -c %a "$public/todo.txt")" = 600
check "their settings folder: nothing was added to it ($(ls -A "$theirs" | tr '\n' ' '))" \
  test "$(ls -A "$theirs")" = "$listing_before"
check "their settings folder: a second start exits 0" \
  second_exits "$first" APPDATA="$shared_appdata" XDG_RUNTIME_DIR="$mine/run"
end "$first"
check "their settings folder: nothing was added after the end" \
  test "$(ls -A "$theirs")" = "$listing_before"

finish
