#!/usr/bin/env bash
# The start-up clean-up of cut-short saves, on the real program: a second start (which
# does not get the instance lock) leaves a running instance's save temporaries alone; the
# next start that holds the lock removes them, and never a user's look-alike file.
# Usage: test_stale_temporaries.sh PATH_TO_TESSARINE
set -euo pipefail
bin=$1
source "$(dirname "$0")/private_instance.sh"
source "$(dirname "$0")/../support/checks.sh"
folder=$APPDATA/Tessarine
ours=(clock_settings.json.tessarine-tmp-Ab12Cd clock_settings.json.bak.tessarine-tmp-Zz9yX8)
users=(clock_settings.json.backup clock_settings.json.orig01 clock_settings.json.2024ok
  clock_settings.json.bak.042024 clock_settings.json.AbCdEf)

# Polls COMMAND... for up to 30 s.
within_30s() {
  local _
  for _ in $(seq 600); do "$@" && return 0; sleep 0.05; done
  return 1
}
all_exist() { local f; for f in "$@"; do [ -e "$folder/$f" ] || return 1; done; }
none_exists() { local f; for f in "$@"; do [ ! -e "$folder/$f" ] || return 1; done; }

# The first start writes its settings file after its own clean-up; then a save of its
# seems to be under way.
start; first=$started
check "the first start writes its settings file" within_30s test -s "$folder/clock_settings.json"
for f in "${ours[@]}" "${users[@]}"; do echo partial >"$folder/$f"; done

rc=0
timeout 20 "$bin" >>"$work/log" 2>&1 || rc=$?
check "a second start exits 0 (it exited $rc)" test "$rc" -eq 0
check "the first instance runs on" kill -0 "$first"
check "a second start leaves the running instance's temporaries" all_exist "${ours[@]}"

signal_running TERM "$first"; wait "$first" 2>/dev/null || true
start; next=$started
check "the next start removes our temporaries" within_30s none_exists "${ours[@]}"
check "the next start runs" kill -0 "$next"
check "no user file is removed" all_exist "${users[@]}"
finish
