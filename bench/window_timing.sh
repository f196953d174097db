# Shared by the window benchmarks (sourced): the release build, one Xvfb server for the whole run,
# and timing by the JSON lines velmo and the minimal window print.

set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/release/runner/velmo ] || scripts/build release >/dev/null
if [ -z "${QUENNA_BENCH_IN_XVFB:-}" ]; then
  QUENNA_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb

# Milliseconds from spawning the command (after $1) until it prints a line containing $1.
time_to() {
  local event=$1 start end
  shift
  start=$(date +%s%N)
  "$@" | while IFS= read -r line; do
    case "$line" in *"$event"*) end=$(date +%s%N); echo $(((end - start) / 1000000)); break ;; esac
  done
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
