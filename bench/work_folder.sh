# Sourced by the whole-process benchmarks: a work folder ($work) and, at exit, the end of
# every process whose id was appended to $work/pids, with the instance-lock segments that
# killed instances leave behind, then the folder itself.
work=$(mktemp -d)
cleanup() {
  if [ -f "$work/pids" ]; then
    while read -r p; do
      kill -9 "$p" 2>/dev/null || true
      ipcs -m -p | awk -v p="$p" '$3 == p {print $1}' | xargs -r -n1 ipcrm -m 2>/dev/null || true
    done <"$work/pids"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
