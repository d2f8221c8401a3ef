#!/usr/bin/env bash
# The Run key glue of the packaged Windows build under Wine: update_autostart_registry
# writes the quoted path of the running executable, as Windows names it, and removes it;
# start-up puts a missing or foreign value right when the setting is on, and touches
# nothing when it is off. reg.exe reads the key back from outside the program.
# Usage: test_autostart_glue_wine.sh PREFIX PROBE.exe EMULATOR...
set -euo pipefail
prefix=$1 probe=$2
shift 2
emulator=("$@")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
# reg.exe goes through the emulator's launcher, as the probe does: Wine under load now and
# then fails to start a program, and the launcher tells that apart (support/wine_test.sh).
reg() { "${emulator[@]}" "$prefix/drive_c/windows/system32/reg.exe" "$@"; }
# "TYPE    DATA" of the value, nothing when there is none. The key's listing is read, not
# the value, as the key is there throughout: a reg that failed says so in what it returns,
# which no check takes for a value or for none.
query() {
  local said rc=0
  said=$(reg query "$run_key" 2>&1) || rc=$?
  said=${said//$'\r'/}
  if [ "$rc" -eq 0 ]; then
    sed -n 's/^    Tessarine    //p' <<<"$said"
  else
    printf 'reg query failed (exit code %s): %s\n' "$rc" "$said"
  fi
}
# value_is DESCRIPTION EXPECTED: one read, checked and shown.
value_is() {
  local got
  got=$(query)
  check "$1 (got: $got)" test "$got" = "$2"
}
# Wine shows the Linux file system as drive Z:.
expected="REG_SZ    \"Z:${probe//\//\\}\""

# Windows always has the user's Run key; a new Wine prefix has none until a value is added.
make_key() { reg add "$run_key" /f >/dev/null; }
check "the Run key is made" make_key
check "on succeeds" "${emulator[@]}" "$probe" on
value_is "the value is the quoted path of the executable" "$expected"
check "off succeeds" "${emulator[@]}" "$probe" off
value_is "the value is gone" ""

# start-up with the setting on or off: 3 when it wrote the value, 0 when it left it.
# What the probe printed (wine_test.sh passes it on as output) goes to the test's own
# output, so a failed start tells why.
start() {
  local rc=0 said
  said=$("${emulator[@]}" "$probe" "start-$1" 2>&1) || rc=$?
  [ -z "$said" ] || printf 'probe start-%s said: %s\n' "$1" "$said" >&2
  echo "$rc"
}
set_value() { reg add "$run_key" /v Tessarine /t "$1" /d "$2" /f >/dev/null; }
rc=$(start off); check "start with the setting off and no value writes nothing (exit code $rc)" test "$rc" = 0
value_is "and leaves no value" ""
rc=$(start on)
check "start with the setting on and no value (an uninstall took it) writes it (exit code $rc)" \
  test "$rc" = 3
value_is "naming the running program" "$expected"
rc=$(start on); check "the next start leaves it (exit code $rc)" test "$rc" = 0
value_is "as it was" "$expected"
upper=${expected^^}
check "the value is set in upper case" set_value REG_SZ "${upper#REG_SZ    }"
rc=$(start on); check "a value naming it in other letter case is left (exit code $rc)" test "$rc" = 0
value_is "as it was" "$upper"
old='"C:\Users\Public\Old Folder\tessarine.exe"'
check "the value is set to a moved copy" set_value REG_SZ "$old"
rc=$(start off); check "start with the setting off leaves a value naming a moved copy (exit code $rc)" test "$rc" = 0
value_is "as it was" "REG_SZ    $old"
rc=$(start on); check "start with the setting on rewrites it (exit code $rc)" test "$rc" = 3
value_is "to the running program" "$expected"
check "the value is set as REG_EXPAND_SZ" set_value REG_EXPAND_SZ "${expected#REG_SZ    }"
rc=$(start on); check "a value of another type is rewritten (exit code $rc)" test "$rc" = 3
value_is "as REG_SZ" "$expected"
finish
