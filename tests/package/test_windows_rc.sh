#!/usr/bin/env bash
# The Windows resource script compiles with mingw-w64's windres and carries the icon with
# all its sizes and the project's version.
# Usage: test_windows_rc.sh TESSARINE_RC ICON_ICO VERSION
set -euo pipefail
rc=$1 ico=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else echo "FAIL: $1" >&2; failed=$((failed + 1)); fi
}

x86_64-w64-mingw32-windres -i "$rc" -O coff -o "$work/tessarine.res.o"
# Back to a script, to read what the compiled resources hold.
x86_64-w64-mingw32-windres -i "$work/tessarine.res.o" -O rc -o "$work/decompiled.rc"
out=$work/decompiled.rc

sizes=$(identify "$ico" | wc -l)
check "one icon group holding the $sizes images of icon.ico" \
  grep -q "^   0, 1, $sizes,.*Has $sizes elements" "$out"
check "icon group 1, the one Explorer shows" grep -q '^1 14 /\* RT_GROUP_ICON \*/' "$out"
IFS=. read -r major minor patch <<<"$version"
check "file version $version" \
  grep -q "^ FILEVERSION $major, $minor, $patch, 0" "$out"
check "product version $version" grep -q "^ PRODUCTVERSION $major, $minor, $patch, 0" "$out"
check "an application (VFT_APP)" grep -q '^ FILETYPE 0x1$' "$out"
check "product version string" grep -q "VALUE \"ProductVersion\", \"$version\"" "$out"
check "file version string" grep -q "VALUE \"FileVersion\", \"$version\"" "$out"
check "original file name" grep -q 'VALUE "OriginalFilename", "tessarine.exe"' "$out"
check "Japanese, Unicode" grep -q 'VALUE "Translation", 0x411, 1200' "$out"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
