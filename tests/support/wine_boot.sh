# Sourced by the tests that make a Wine prefix of their own.
#   boot_wine_prefix LOG   makes $WINEPREFIX afresh, booted, with crashes reported on stderr
#                          instead of in a dialog; wineboot's output goes to LOG
#
# Under load Wine now and then loses a program wineboot starts, in its own loader before the
# program runs (start.exe then says "ShellExecuteEx failed: Internal error.", docs/windows.md),
# and wineboot fails with a prefix half made. Such a prefix is made again from nothing, at most
# three times, and said; any other failure of wineboot fails at once, with its output.
boot_wine_prefix() {
  local log=$1 attempt try
  for attempt in 1 2 3; do
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    if wineboot -i >"$log" 2>&1; then
      # reg add /f is the same whether it ran once or twice, so a lost start is simply redone.
      for try in 1 2 3; do
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
          >>"$log" 2>&1 && return 0
      done
      echo "Wine did not turn off its crash dialog:" >&2
      cat "$log" >&2
      return 1
    fi
    grep -q "ShellExecuteEx failed: Internal error" "$log" || break
    echo "Wine lost a program of wineboot (attempt $attempt); the prefix is made again:" >&2
    sed 's/^/    /' "$log" >&2
  done
  echo "wineboot failed:" >&2
  cat "$log" >&2
  return 1
}
