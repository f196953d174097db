#!/usr/bin/env bash
# Time to first titles: from process start to the home grid's first cards on screen, for velmo
# with a cached source table and demo-server on loopback, beside the first frame of a minimal
# Qt Quick Controls window in the same run, both under one Xvfb server. Prints each median, the
# reference's and the ratio.
# With --slow, the demo adds 300 ms to every answer (its latency switch), as a slow network would:
# a repeat start (the index page kept from the run before) beside the minimal window, then a first
# start (no page kept) with the same delay, then a repeat start on loopback without it.
# Usage: bench/first_titles.sh [--slow] [RUNS]   (uses the release build in build/release;
# QUENNA_BENCH_VELMO=PATH times another build's velmo instead, against this build's demo-server)
# shellcheck source=bench/window_timing.sh
source "$(dirname "$0")/window_timing.sh" # runs this script again under Xvfb with the same arguments
slow=0
if [ "${1:-}" = "--slow" ]; then
  slow=1
  shift
fi
runs=${1:-9}
latency_ms=300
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
    timeout 60 "${QUENNA_BENCH_VELMO:-build/release/runner/velmo}"
}
# A first start, as far as the titles go: no index page kept from a run before.
first_start() {
  rm -rf "$profile/quenna/index-pages"
  velmo
}
latency() { curl -sf -o /dev/null "http://127.0.0.1:$base/__admin/latency?ms=$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# Runs "$@" RUNS times beside the minimal window; sets the medians $v and $r and the lists.
measure() {
  velmo_times=() reference_times=()
  for _ in $(seq "$runs"); do
    velmo_times+=("$(time_to firstTitles "$@")")
    reference_times+=("$(time_to firstFrame build/release/bench/minimal_window)")
  done
  v=$(printf '%s\n' "${velmo_times[@]}" | median)
  r=$(printf '%s\n' "${reference_times[@]}" | median)
}

time_to firstTitles velmo >/dev/null # warms the source table, the poster cache and the kept page

if [ "$slow" = 0 ]; then
  measure velmo
  echo "velmo first titles:         median ${v} ms over ${runs} runs (${velmo_times[*]})"
  echo "minimal Qt Quick window:    median ${r} ms over ${runs} runs (${reference_times[*]})"
  echo "ratio velmo / reference:    $(ratio "$v" "$r")"
  exit 0
fi

latency $latency_ms
time_to firstTitles velmo >/dev/null # the nodes' latencies measured through the delay
measure velmo
echo "repeat start, +${latency_ms} ms a request:  median ${v} ms over ${runs} runs (${velmo_times[*]})"
echo "minimal Qt Quick window:           median ${r} ms over ${runs} runs (${reference_times[*]})"
echo "ratio repeat start / reference:    $(ratio "$v" "$r")"
measure first_start
echo "first start, +${latency_ms} ms a request:   median ${v} ms over ${runs} runs (${velmo_times[*]})"
echo "  beside the minimal window:       median ${r} ms, ratio $(ratio "$v" "$r")"
latency 0
time_to firstTitles velmo >/dev/null
measure velmo
echo "repeat start on loopback:          median ${v} ms over ${runs} runs (${velmo_times[*]})"
echo "  beside the minimal window:       median ${r} ms, ratio $(ratio "$v" "$r")"
measure first_start
echo "first start on loopback:           median ${v} ms over ${runs} runs (${velmo_times[*]})"
echo "  beside the minimal window:       median ${r} ms, ratio $(ratio "$v" "$r")"
