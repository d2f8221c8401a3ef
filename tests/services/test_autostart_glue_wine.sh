#!/usr/bin/env bash
# The Run key glue of the packaged Windows build under Wine: update_autostart_registry
# writes the quoted path of the running executable, as Windows names it, and removes it;
# start-up puts a missing or foreign value right when the setting is on, and touches
# nothing when it is off. `wine reg query` reads the key back from outside the program.
# Usage: test_autostart_glue_wine.sh PREFIX PROBE.exe EMULATOR...
set -euo pipefail
prefix=$1 probe=$2
shift 2
emulator=("$@")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
query() { wine reg query "$run_key" /v Tessarine 2>/dev/null | tr -d '\r' | sed -n 's/^    Tessarine    //p'; }
# Wine shows the Linux file system as drive Z:.
expected="REG_SZ    \"Z:${probe//\//\\}\""

# Windows always has the user's Run key; a new Wine prefix has none until a value is added.
wine reg add "$run_key" /f >/dev/null 2>&1
check "on succeeds" "${emulator[@]}" "$probe" on
check "the value is the quoted path of the executable (got: $(query))" test "$(query)" = "$expected"
check "off succeeds" "${emulator[@]}" "$probe" off
check "the value is gone" test -z "$(query)"

# start-up with the setting on or off: 3 when it wrote the value, 0 when it left it.
# What the probe printed goes to the test's own output, so a failed start tells why.
start() {
  local rc=0 said
  said=$("${emulator[@]}" "$probe" "start-$1" 2>&1 >/dev/null) || rc=$?
  [ -z "$said" ] || printf 'probe start-%s said: %s\n' "$1" "$said" >&2
  echo "$rc"
}
set_value() { wine reg add "$run_key" /v Tessarine /t "$1" /d "$2" /f >/dev/null 2>&1; }
rc=$(start off); check "start with the setting off and no value writes nothing (exit code $rc)" test "$rc" = 0
check "and leaves no value" test -z "$(query)"
rc=$(start on)
check "start with the setting on and no value (an uninstall took it) writes it (exit code $rc)" \
  test "$rc" = 3
check "naming the running program (got: $(query))" test "$(query)" = "$expected"
rc=$(start on); check "the next start leaves it (exit code $rc)" test "$rc" = 0
check "as it was" test "$(query)" = "$expected"
upper=${expected^^}
set_value REG_SZ "${upper#REG_SZ    }"
rc=$(start on); check "a value naming it in other letter case is left (exit code $rc)" test "$rc" = 0
check "as it was (got: $(query))" test "$(query)" = "$upper"
old='"C:\Users\Public\Old Folder\tessarine.exe"'
set_value REG_SZ "$old"
rc=$(start off); check "start with the setting off leaves a value naming a moved copy (exit code $rc)" test "$rc" = 0
check "as it was (got: $(query))" test "$(query)" = "REG_SZ    $old"
rc=$(start on); check "start with the setting on rewrites it (exit code $rc)" test "$rc" = 3
check "to the running program (got: $(query))" test "$(query)" = "$expected"
set_value REG_EXPAND_SZ "${expected#REG_SZ    }"
rc=$(start on); check "a value of another type is rewritten (exit code $rc)" test "$rc" = 3
check "as REG_SZ (got: $(query))" test "$(query)" = "$expected"
finish
