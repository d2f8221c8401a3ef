#!/usr/bin/env bash
# The Run key glue of the packaged Windows build under Wine: update_autostart_registry
# writes the quoted path of the running executable, as Windows names it, and removes it;
# `wine reg query` reads the key back from outside the program.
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
finish
