#!/usr/bin/env bash
# Start-up time: from process start to the first frame swapped, for velmo and for a minimal Qt Quick
# Controls window built in the same tree, both under one Xvfb server; and the memory of each when it
# has drawn its first frame (peak resident size of a run that quits right after it). Prints each
# median, the reference's and the ratio.
# Usage: bench/startup.sh [RUNS]   (uses the release build in build/release)
runs=${1:-9}
# shellcheck source=bench/window_timing.sh
source "$(dirname "$0")/window_timing.sh"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT

velmo_times=() reference_times=()
for _ in $(seq "$runs"); do
  velmo_times+=("$(XDG_DATA_HOME=$profile QUENNA_REPORT_FIRST_FRAME=1 QUENNA_CLOSE_AFTER_MS=0 \
    time_to firstFrame build/release/runner/velmo)")
  reference_times+=("$(time_to firstFrame build/release/bench/minimal_window)")
done
velmo=$(printf '%s\n' "${velmo_times[@]}" | median)
reference=$(printf '%s\n' "${reference_times[@]}" | median)
echo "velmo first frame:          median ${velmo} ms over ${runs} runs (${velmo_times[*]})"
echo "minimal Qt Quick window:    median ${reference} ms over ${runs} runs (${reference_times[*]})"
awk -v a="$velmo" -v b="$reference" 'BEGIN {printf "ratio velmo / reference:    %.2f\n", a / b}'
# Each round runs both programs back to back, so the ratio within a round is not moved by the
# machine's speed drifting over the whole run.
round_ratio=$(paste <(printf '%s\n' "${velmo_times[@]}") <(printf '%s\n' "${reference_times[@]}") |
  awk '{printf "%.4f\n", $1 / $2}' | median)
printf 'median of the per-round ratios: %.2f\n' "$round_ratio"

# Peak resident size in KiB of a run that quits after its first frame.
peak_kb() {
  local out
  out=$(mktemp)
  /usr/bin/time -f %M -o "$out" "$@" >/dev/null 2>&1 || true
  cat "$out"
  rm -f "$out"
}
velmo_kb=() reference_kb=()
for _ in $(seq 3); do
  velmo_kb+=("$(XDG_DATA_HOME=$profile QUENNA_REPORT_FIRST_FRAME=1 QUENNA_CLOSE_AFTER_MS=0 peak_kb build/release/runner/velmo)")
  reference_kb+=("$(peak_kb build/release/bench/minimal_window)")
done
vk=$(printf '%s\n' "${velmo_kb[@]}" | median)
rk=$(printf '%s\n' "${reference_kb[@]}" | median)
awk -v a="$vk" -v b="$rk" 'BEGIN {
  printf "velmo memory at first frame:       %.1f MiB (median peak RSS of 3)\n", a / 1024
  printf "minimal window at first frame:     %.1f MiB\n", b / 1024
  printf "difference: %+.1f MiB, ratio %.2f\n", (a - b) / 1024, a / b }'
