#!/usr/bin/env bash
# Time to first titles: from process start to the home grid's first cards on screen, for velmo
# with a cached source table and demo-server on loopback, beside the first frame of a minimal
# Qt Quick Controls window in the same run, both under one Xvfb server. Prints each median, the
# reference's and the ratio.
# Usage: bench/first_titles.sh [RUNS]   (uses the release build in build/release)
runs=${1:-9}
# shellcheck source=bench/window_timing.sh
source "$(dirname "$0")/window_timing.sh"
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
