# Sourced by the whole-process benchmarks: a work folder ($work) and, at exit, the end of
# every process remembered here (remember_pid), with the instance-lock segments that killed
# instances leave behind, then the folder itself.
#
# On a busy machine process ids come round within minutes, so the id of a process that has
# ended soon names another program's: a process is known by its id and its start time, and
# only one that is still the same process is signalled.
work=$(mktemp -d)
# The start of process $1 in clock ticks since boot (field 22 of its stat, after the name).
started_at() {
  local s
  s=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  s=${s##*) }
  read -ra s <<<"$s"
  echo "${s[19]}"
}
remember_pid() { echo "$1 $(started_at "$1")" >>"$work/pids"; }
# ours PID: the remembered process runs (or has ended unreaped), not a later one with its id.
ours() {
  local since
  since=$(awk -v p="$1" '$1 == p { s = $2 } END { print s }' "$work/pids" 2>/dev/null)
  [ -n "$since" ] && [ "$(started_at "$1")" = "$since" ]
}
signal_ours() { ours "$2" && kill "$1" "$2" 2>/dev/null; }  # signal_ours -SIG PID
# The measuring functions run in a shell of the virtual display's.
export work
export -f started_at remember_pid ours signal_ours
cleanup() {
  if [ -f "$work/pids" ]; then
    while read -r p _; do
      signal_ours -9 "$p" || true
      # Its lock segments that nothing holds any more.
      for id in $(ipcs -m -p | awk -v p="$p" '$3 == p {print $1}'); do
        ipcs -m | awk -v id="$id" '$2 == id && $6 == 0 {found = 1} END {exit !found}' &&
          ipcrm -m "$id" 2>/dev/null || true
      done
    done <"$work/pids"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
