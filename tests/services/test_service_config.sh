#!/usr/bin/env bash
# Configuring refuses GA4 values that lack their form, and never echoes them; both service
# addresses (analytics and announcements) must be https, or http to a loopback host.
# Usage: test_service_config.sh CMAKE_COMMAND PATH_TO_service_config.cmake
set -euo pipefail
cmake_bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'include("%s")\ntessarine_check_ga4_config()\n' "$2" >"$work/check.cmake"
printf 'include("%s")\ntessarine_check_announcements_config()\n' "$2" >"$work/notices.cmake"
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
default_endpoint=https://www.google-analytics.com/mp/collect
secret=Abc-def_0123456789wxyz

case_() {  # case_ accepted|refused ID SECRET ENDPOINT
  local out rc=0
  out=$("$cmake_bin" -DTESSARINE_GA4_MEASUREMENT_ID="$2" -DTESSARINE_GA4_API_SECRET="$3" \
    -DTESSARINE_GA4_ENDPOINT="$4" -P "$work/check.cmake" 2>&1) || rc=$?
  local ok=1
  if [ "$1" = accepted ]; then [ "$rc" -eq 0 ] || ok=0; else [ "$rc" -ne 0 ] || ok=0; fi
  # Neither the id nor the secret may appear in what configuring prints.
  if [ -n "$3" ] && grep -qF -- "$3" <<<"$out"; then ok=0; fi
  if [ -n "$2" ] && grep -qF -- "$2" <<<"$out"; then ok=0; fi
  check "$1: id='$2' secret='$3' endpoint='$4' (rc $rc) $out" test "$ok" -eq 1
}

notices() {  # notices accepted|refused URL
  local out rc=0 ok=1
  out=$("$cmake_bin" -DTESSARINE_ANNOUNCEMENTS_URL="$2" -P "$work/notices.cmake" 2>&1) || rc=$?
  if [ "$1" = accepted ]; then [ "$rc" -eq 0 ] || ok=0; else [ "$rc" -ne 0 ] || ok=0; fi
  check "announcements $1: url='$2' (rc $rc) $out" test "$ok" -eq 1
}
# The same rule for both addresses: the analytics one carries the secret, the
# announcements' reply drives rich text and link buttons.
address() {  # address accepted|refused URL
  case_ "$1" G-0123456789 "$secret" "$2"
  notices "$1" "$2"
}

case_ accepted "" "" "$default_endpoint"
case_ refused "" "" ""
notices accepted ""  # no request is made
notices accepted "https://script.google.com/macros/s/abc/exec"
case_ accepted G-ABCDEF1234 "$secret" "$default_endpoint"
case_ accepted G-0123456789 "$secret" http://127.0.0.1:8080/mp/collect
case_ refused G-abcdef1234 "$secret" "$default_endpoint"
case_ refused G-ABCDEF123 "$secret" "$default_endpoint"
case_ refused G-ABCDEF12345 "$secret" "$default_endpoint"
case_ refused X-ABCDEF1234 "$secret" "$default_endpoint"
case_ refused " G-ABCDEF1234" "$secret" "$default_endpoint"
case_ refused G-ABCDEF1234 "${secret:1}" "$default_endpoint"
case_ refused G-ABCDEF1234 "${secret}x" "$default_endpoint"
case_ refused G-ABCDEF1234 "Abc-def_0123456789wxy!" "$default_endpoint"
case_ refused G-ABCDEF1234 "Abc-def_0123456789 wxy" "$default_endpoint"
for endpoint in ftp://example.org/mp/collect 'https://example.org/mp/collect"x' \
    'https://example.org/mp\collect' 'https://example.org/a b' https://; do
  address refused "$endpoint"
done
# Plain http would send the secret in the clear, or let anyone on the way write the
# announcements: only to a loopback address (tests).
for endpoint in http://127.0.0.1/mp/collect http://127.255.0.9:65535/mp/collect \
    http://localhost:8080/mp/collect 'http://[::1]:8080/mp/collect' http://localhost; do
  address accepted "$endpoint"
done
for endpoint in http://www.google-analytics.com/mp/collect http://example.org:80/mp/collect \
    http://127.0.0.1.example.org/mp/collect http://127.0.0.1@example.org/mp/collect \
    http://127.0.0.1:80@example.org/mp/collect http://localhost.example.org/mp/collect \
    'http://[::1].example.org/' http://128.0.0.1/mp/collect http://10.0.0.1/mp/collect \
    'http://[::2]/mp/collect' http:///mp/collect http://any-host/notices; do
  address refused "$endpoint"
done

finish
