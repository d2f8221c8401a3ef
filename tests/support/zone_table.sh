#!/usr/bin/env bash
# The wall time of every world zone of the clock catalogue as the system's time-zone data
# gives it, read with zdump and date, not with Qt: at 03:04:05 UTC on 15 January and on
# 15 July 2025, and a minute before and after each of the zone's 2025-2027 transitions.
# One row per instant, tab-separated: zone, case, UTC seconds, UTC offset, date, time.
# Usage: zone_table.sh OUT SETTINGS_CPP   (the catalogue's ids are read from TZ_OFFSETS)
set -euo pipefail
out=$1 source=$2
zoneinfo=${TZDIR:-/usr/share/zoneinfo}
export LC_ALL=C
die() { echo "zone_table: $*" >&2; exit 1; }
command -v zdump >/dev/null || die "zdump missing (Debian package libc-bin)"

mapfile -t zones < <(sed -n '/TZ_OFFSETS = {/,/^};/p' "$source" | grep -o '{"[^"]*"' | tr -d '{"')
[ "${#zones[@]}" -gt 0 ] || die "no zone ids in $source"

tmp=$(mktemp "$out.XXXXXX")
trap 'rm -f "$tmp"' EXIT
printf '# zone\tcase\tutc\toffset\tdate\ttime\n' >"$tmp"
january=$(date -u -d '2025-01-15 03:04:05' +%s)
july=$(date -u -d '2025-07-15 03:04:05' +%s)
for zone in "${zones[@]}"; do
  # date and zdump read an unknown zone as UTC without a word.
  [ -f "$zoneinfo/$zone" ] || die "no $zoneinfo/$zone"
  cases=("january $january" "july $july")
  # zdump -v lists each transition as the second before it and the second it takes effect.
  prev=""
  while read -r epoch; do
    if [ -n "$prev" ]; then
      [ "$epoch" -eq $((prev + 1)) ] || die "$zone: unpaired transition lines"
      cases+=("before $((epoch - 60))" "after $((epoch + 60))")
      prev=""
    else
      prev=$epoch
    fi
  done < <(zdump -v -c 2025,2028 "$zone" | awk '$NF != "NULL" { print $2, $3, $4, $5, $6 }' \
             | date -u -f - +%s)
  [ -z "$prev" ] || die "$zone: odd number of transition lines"
  for c in "${cases[@]}"; do
    read -r name epoch <<<"$c"
    printf '%s\t%s\t%s\t%s\n' "$zone" "$name" "$epoch" \
      "$(TZ=$zone date -d "@$epoch" $'+%z\t%Y/%m/%d (%a)\t%H:%M:%S')" >>"$tmp"
  done
done
chmod 644 "$tmp"
mv "$tmp" "$out"
trap - EXIT
