#!/usr/bin/env bash
# The real program on a real X server: first start, a second instance, a crashed one.
# Runs under with_xvfb.sh (1920x1080). Usage: test_startup.sh PATH_TO_TESSARINE
set -euo pipefail
bin=$1
source "$(dirname "$0")/private_instance.sh"
settings=$APPDATA/Tessarine/clock_settings.json
# Temporary files of saves that a crash cut short, and files that only look alike.
stale=("$settings.tessarine-tmp-AbCdEf" "$settings.bak.tessarine-tmp-GhIjKl")
for f in "${stale[@]}" "$settings.bak" "$settings.AbCdEf"; do echo x >"$f"; done

# The overlay: the one visible window of the process.
overlay_geometry() {
  local id="" i
  for i in $(seq 600); do
    id=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || return 1
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

start; first=$started
# The window is mapped before it is sized and placed; a slow (sanitized) build shows that.
for _ in $(seq 600); do
  read -r x y w h < <(overlay_geometry "$first" || echo 0 0 0 0)
  [ $((x + w)) -eq 1900 ] && [ $((y + h)) -eq 1060 ] && break
  kill -0 "$first" 2>/dev/null || break
  sleep 0.1
done
check "one overlay at the bottom-right with margins 20 (got $x $y $w $h)" \
  test $((x + w)) -eq 1900 -a $((y + h)) -eq 1060 -a "$w" -gt 50 -a "$h" -gt 50
check "first start writes the settings file" test -f "$settings"
check "the file begins with the defaults in CR LF lines" \
  cmp -s -n 27 "$settings" <(printf '{\r\n    "monitor": "primary"')
check "a client id was assigned" \
  grep -Eq '"client_id": "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"' "$settings"
check "start-up removed the stale temporary files" test ! -e "${stale[0]}" -a ! -e "${stale[1]}"
check "and kept the backup and a look-alike" test -e "$settings.bak" -a -e "$settings.AbCdEf"
check "a lock file is in the settings folder" \
  test -e "$APPDATA/Tessarine/Tessarine_Lock-$(hostname).lock"
check "a lock file is in the runtime folder" test -e "$XDG_RUNTIME_DIR/Tessarine_Lock.lock"
# The work folder has no icon: the tray icon has no image, and nothing is reported.
check "a start without icons reports nothing about them ($(cat "$work/log"))" \
  bash -c "! grep -q 'No Icon set' '$work/log'"

# A second start ends by itself with 0 and leaves the first running; one that stayed as a
# second clock would meet the minute's time-out (124).
before=$(sha1sum "$settings")
set +e; (cd "$work" && timeout 60 "$bin"); rc=$?; set -e
check "second start exits 0 by itself (got $rc)" test "$rc" -eq 0
check "the first instance keeps running" kill -0 "$first"
check "the second start left the settings alone" test "$before" = "$(sha1sum "$settings")"

# A cleaner deletes the lock file in the temporary folder; a second start still exits.
check "a lock file is in the temporary folder" rm "$TMPDIR/Tessarine_Lock.lock"
set +e; (cd "$work" && timeout 60 "$bin"); rc=$?; set -e
check "with that lock file deleted a second start exits 0 (got $rc)" test "$rc" -eq 0
check "and the first instance keeps running" kill -0 "$first"

# After a crash the lock is recovered and a new start runs.
signal_running KILL "$first"; wait "$first" 2>/dev/null || true
start; second=$started
check "a start after kill -9 shows its overlay" overlay_geometry "$second"
check "and keeps running" kill -0 "$second"

# Every member of a hand-edited file of the wrong type: the clock starts on the fallbacks
# and goes on ticking.
signal_running KILL "$second"; wait "$second" 2>/dev/null || true
cat >"$settings" <<'JSON'
{"monitor": [1], "autostart": "yes", "stay_on_top": 0, "hover_fade": {}, "hover_bg_opacity": "x",
 "hover_text_opacity": null, "client_id": 7, "last_announcement_check": 1e400,
 "announcements": "none", "monitors": {"0": {"position": 1, "margin_x": "20", "margin_y": [],
 "bg_color": 0, "bg_opacity": "50", "text_color": null, "font_size": -1e300, "border_radius": {},
 "padding": true, "text_alignment": 3, "show_seconds": "no", "use_24hour": 1, "line_break": null,
 "swap_date_time": [], "date_format": 5, "day_format": {}, "separator": false,
 "clocks": [{"label": 1, "timezone": [], "offset_hours": "9", "show_date": "yes"}, 5]}}}
JSON
start; hostile=$started
check "a start on a hostile file shows its overlay" overlay_geometry "$hostile"
sleep 2.5  # a few ticks; any end of the process would be a fault
check "and keeps running through its ticks" kill -0 "$hostile"

# The settings file a link into a folder not there yet (a sync folder not mounted): the
# clock starts on its defaults and, to its end, leaves the link and the far end alone.
signal_running KILL "$hostile"; wait "$hostile" 2>/dev/null || true
rm "$settings"
ln -s "$work/sync/clock_settings.json" "$settings"
start; linked=$started
check "a start through a link into a missing folder shows its overlay" overlay_geometry "$linked"
signal_running TERM "$linked"
set +e; wait "$linked"; rc=$?; set -e
check "and ends on SIGTERM with 0 (got $rc)" test "$rc" -eq 0
check "the link is left as it was" test -L "$settings" -a \
  "$(readlink "$settings")" = "$work/sync/clock_settings.json"
check "and nothing was made at its far end" test ! -e "$work/sync"

finish
