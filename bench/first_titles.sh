#!/usr/bin/env bash
# Time to first titles: from process start to the home grid's first cards on screen, for velmo
# with a cached source table and demo-server on loopback, beside the first frame of a minimal
# Qt Quick Controls window in the same run, both under one Xvfb server. Prints each median, the
# reference's and the ratio.
# Usage: bench/first_titles.sh [RUNS]   (uses the release build in build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
[ -x build/release/runner/velmo ] || scripts/build release >/dev/null

if [ -z "${QUENNA_BENCH_IN_XVFB:-}" ]; then
  QUENNA_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
profile=$(mktemp -d)
base=38600
demo=build/release/tools/demo-server/demo-server
"$demo" --port-base $base --media-dir build/release/bench-media --quiet &
demo_pid=$!
trap 'kill $demo_pid 2>/dev/null; wait $demo_pid 2>/dev/null; rm -rf "$profile"' EXIT
for _ in $(seq 600); do
  curl -sf -o /dev/null "http://127.0.0.1:$base/__admin/state" && break
  sleep 0.2
done

# The profile knows the demo's directories; one run caches their source table.
XDG_DATA_HOME=$profile build/release/tools/quenna-cli/quenna-cli import-code \
  "$("$demo" --port-base $base --print-recovery-code)" >/dev/null

# Milliseconds from spawning the command until it prints a line containing $1.
time_to() {
  local event=$1 start end
  shift
  start=$(date +%s%N)
  "$@" | while IFS= read -r line; do
    case "$line" in *"$event"*) end=$(date +%s%N); echo $(((end - start) / 1000000)); break ;; esac
  done
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

velmo() {
  XDG_DATA_HOME=$profile QUENNA_REPORT_FIRST_TITLES=1 QUENNA_CLOSE_AFTER_TITLES=1 \
    timeout 60 build/release/runner/velmo
}
time_to firstTitles velmo >/dev/null # warms the source table and the poster cache

velmo_times=() reference_times=()
for _ in $(seq "$runs"); do
  velmo_times+=("$(time_to firstTitles velmo)")
  reference_times+=("$(time_to firstFrame build/release/bench/minimal_window)")
done
v=$(printf '%s\n' "${velmo_times[@]}" | median)
r=$(printf '%s\n' "${reference_times[@]}" | median)
echo "velmo first titles:         median ${v} ms over ${runs} runs (${velmo_times[*]})"
echo "minimal Qt Quick window:    median ${r} ms over ${runs} runs (${reference_times[*]})"
awk -v a="$v" -v b="$r" 'BEGIN {printf "ratio velmo / reference:    %.2f\n", a / b}'
