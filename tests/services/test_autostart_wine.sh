#!/usr/bin/env bash
# The Run key layer built with mingw-w64 and run under Wine in a fresh prefix; the
# registry is read back by other processes (reg query, reg export).
# Usage: test_autostart_wine.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
# A home of its own and no menu entries, Mono or Gecko: the run leaves nothing behind.
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for tool in x86_64-w64-mingw32-g++-posix wine wineserver; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/setup.sh --test)" >&2; exit 1; }
done
x86_64-w64-mingw32-g++-posix -std=c++17 -municode -static -O1 -Wall -Wextra -I"$src" \
  -o "$work/probe.exe" "$src/tests/services/autostart_wine_probe.cpp" \
  "$src/services/autostart_win32.cpp"

run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
# Under load Wine now and then loses a new process in its own loader, before the program
# runs: `wine` ends with 1 and nothing is printed (docs/windows.md). Every program here
# prints something when it runs (reg its result, the probe a line first), so such a start
# is made again, and said; what a program that ran returned is never tried twice.
exec 3>&2  # the test's own output, whatever a caller does with a program's
wine_run() {
  local attempt rc
  for attempt in 1 2 3; do
    rc=0
    wine "$@" >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" -ne 0 ] && [ ! -s "$work/out" ] && [ ! -s "$work/err" ] || break
    echo "Wine did not start $1 (exit code $rc, attempt $attempt)" >&3
  done
  cat "$work/out"
  cat "$work/err" >&2
  return "$rc"
}
probe() { wine_run "$work/probe.exe" "$@" >/dev/null 2>&1; }
# The probe's exit code for a read back: 0 the quoted path, 1 other data, 3 none.
read_back() { local rc=0; probe is Tessarine "$1" || rc=$?; echo "$rc"; }
# "TYPE    DATA" of one value as reg query prints it (ASCII data only), or nothing.
query() { wine_run reg query "$run_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^    $1    //p"; }
# The exact data of every value in the key, through an export (UTF-16 with a BOM).
exported() {
  rm -f "$work/run.reg"
  wine_run reg export "$run_key" 'Z:'"${work//\//\\}"'\run.reg' /y >/dev/null 2>&1 || return 1
  iconv -f UTF-16 -t UTF-8 "$work/run.reg" | tr -d '\r'
}
count_values() { wine_run reg query "$run_key" 2>/dev/null | tr -d '\r' | grep -c "^    $1    " || true; }

# The prefix first (several seconds), and every program wineboot started gone with its
# server: under load its last writes to the registry came after the values added below.
# Then one server for the whole run.
mkdir -p "$HOME"
source "$(dirname "${BASH_SOURCE[0]}")/../support/wine_boot.sh"
boot_wine_prefix "$work/boot.log"
wineserver -w
wineserver -p
wine_run reg add "$run_key" /v Other /t REG_SZ /d 'C:\other\other.exe' /f >/dev/null 2>&1
wine_run reg add "$run_key" /v Expand /t REG_EXPAND_SZ /d '%ProgramFiles%\x.exe' /f >/dev/null 2>&1
others() { printf '%s|%s' "$(query Other)" "$(query Expand)"; }
others_before=$(others)
check "the other values exist ($others_before)" \
  test "$others_before" = 'REG_SZ    C:\other\other.exe|REG_EXPAND_SZ    %ProgramFiles%\x.exe'

exe='C:\Program Files\Tessarine\tessarine.exe'
check "enable succeeds" probe enable Tessarine "$exe"
check "the value is REG_SZ with the quoted path (got: $(query Tessarine))" \
  test "$(query Tessarine)" = "REG_SZ    \"$exe\""
check "it reads back as the quoted path" test "$(read_back "$exe")" = 0
check "a second enable succeeds" probe enable Tessarine "$exe"
check "and leaves one value" test "$(count_values Tessarine)" -eq 1
check "with the same data" test "$(query Tessarine)" = "REG_SZ    \"$exe\""

moved='C:\Users\日本 ユーザー\tessarine.exe'
check "enable with a moved, non-ASCII path succeeds" probe enable Tessarine "$moved"
check "the export holds the new path exactly" \
  grep -qxF "\"Tessarine\"=\"\\\"${moved//\\/\\\\}\\\"\"" <(exported)
check "still one value" test "$(count_values Tessarine)" -eq 1
check "it reads back as the new path" test "$(read_back "$moved")" = 0
check "and no longer as the old one" test "$(read_back "$exe")" = 1
wine_run reg add "$run_key" /v Tessarine /t REG_EXPAND_SZ /d "\"$exe\"" /f >/dev/null 2>&1
check "a value of another type reads as none" test "$(read_back "$exe")" = 3
wine_run reg add "$run_key" /v Tessarine /t REG_SZ /d "" /f >/dev/null 2>&1
check "an empty value reads as other data" test "$(read_back "$exe")" = 1

check "disable succeeds" probe disable Tessarine
check "the value is gone" test -z "$(query Tessarine)"
check "and reads as none" test "$(read_back "$exe")" = 3
check "disable without a value succeeds" probe disable Tessarine
check "the other values are untouched" test "$(others)" = "$others_before"

wine_run reg delete "$run_key" /f >/dev/null 2>&1
check "the Run key is gone before the next step" test "$(wine_run reg query "$run_key" >/dev/null 2>&1; echo $?)" -ne 0
check "enable without the key fails" test "$(probe enable Tessarine "$exe"; echo $?)" -eq 1
check "disable without the key fails" test "$(probe disable Tessarine; echo $?)" -eq 1
check "reading without the key finds none" test "$(read_back "$exe")" = 3
check "and the key was not created" test "$(wine_run reg query "$run_key" >/dev/null 2>&1; echo $?)" -ne 0

finish
