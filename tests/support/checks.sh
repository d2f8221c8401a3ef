# Sourced by the shell tests: named checks that count passes and failures.
#   check DESCRIPTION COMMAND...   runs COMMAND; a failure prints DESCRIPTION
#   finish                         prints the totals; fails when any check failed
passed=0 failed=0
check() {
  if "${@:2}"; then passed=$((passed + 1)); else echo "FAIL: $1" >&2; failed=$((failed + 1)); fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
