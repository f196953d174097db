#!/usr/bin/env bash
# Run on an X server: starts VELMO, waits for its first frame, compares its window's WM_CLASS class
# with the desktop entry's StartupWMClass, and expects an unknown option to be refused with 1.
# Usage: window_check.sh VELMO WM_CLASS
set -euo pipefail
velmo=$1 wm_class=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT

status=0
"$velmo" --no-such-option >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || { echo "velmo --no-such-option exited with $status, not 1"; exit 1; }

# The X and GL drivers leave leaks at exit that no suppression can name (as in the e2e tests).
ASAN_OPTIONS=detect_leaks=0 QUENNA_REPORT_FIRST_FRAME=1 QUENNA_CLOSE_AFTER_MS=3000 "$velmo" >"$out" 2>&1 &
pid=$!
for _ in $(seq 1200); do
  grep -q '"event":"firstFrame"' "$out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q '"event":"firstFrame"' "$out" || { echo "no first frame:"; cat "$out"; exit 1; }
# The program's shown window is the main one (Qt's own helper windows stay unmapped).
window=$(xdotool search --onlyvisible --pid "$pid" | head -n 1) || true
[ -n "$window" ] || { echo "no window shown"; exit 1; }
class=$(xprop -id "$window" WM_CLASS)
grep -q "\"$wm_class\"\$" <<<"$class" || { echo "window class $class, desktop entry says $wm_class"; exit 1; }
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "velmo exited with $status:"; cat "$out"; exit 1; }
