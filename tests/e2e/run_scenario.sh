#!/usr/bin/env bash
# Runs one end-to-end scenario on a private X server (Xvfb, 1280x800 unless QUENNA_E2E_SCREEN names
# another size) and a private D-Bus session, both gone when the scenario ends. The interpreter is the system's: pyatspi is a Debian package
# (-B: no bytecode files in the source tree).
# Usage: tests/e2e/run_scenario.sh tests/e2e/scenarios/NAME.py [--build-dir build/test] [--artifacts DIR]
set -euo pipefail
scenario=$1
shift
exec xvfb-run -a -s "-screen 0 ${QUENNA_E2E_SCREEN:-1280x800}x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 -B "$scenario" "$@"
