#!/usr/bin/env bash
# Start-up of several builds of the application library side by side: each DIR holds a
# libquenna-app.so (copied from build/release/src after building a variant), run by the same
# velmo binary, one run of each per round and the minimal window in every round, so that a
# machine whose speed drifts during the run slows every variant alike. Prints each median and its
# ratio to the reference.
# Usage: bench/startup_compare.sh RUNS DIR [DIR...]   (DIR absolute or relative to the repository;
# uses the release build in build/release)
if [ $# -lt 2 ]; then
  echo "usage: $0 RUNS DIR [DIR...]" >&2
  exit 2
fi
# shellcheck source=bench/window_timing.sh
source "$(dirname "$0")/window_timing.sh"
runs=$1
shift
dirs=()
for dir in "$@"; do
  [ -f "$dir/libquenna-app.so" ] || { echo "no libquenna-app.so in $dir" >&2; exit 2; }
  dirs+=("$(cd "$dir" && pwd)")
done
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT

declare -A times
for _ in $(seq "$runs"); do
  for dir in "${dirs[@]}"; do
    times[$dir]+="$(LD_LIBRARY_PATH=$dir XDG_DATA_HOME=$profile QUENNA_REPORT_FIRST_FRAME=1 \
      QUENNA_CLOSE_AFTER_MS=0 time_to firstFrame build/release/runner/velmo) "
  done
  times[reference]+="$(time_to firstFrame build/release/bench/minimal_window) "
done
reference=$(tr ' ' '\n' <<<"${times[reference]% }" | median)
echo "minimal Qt Quick window: median ${reference} ms over ${runs} runs (${times[reference]% })"
for dir in "${dirs[@]}"; do
  m=$(tr ' ' '\n' <<<"${times[$dir]% }" | median)
  awk -v d="$dir" -v a="$m" -v b="$reference" -v all="${times[$dir]% }" \
    'BEGIN {printf "%s: median %s ms, ratio %.2f (%s)\n", d, a, a / b, all}'
done
