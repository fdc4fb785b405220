#!/usr/bin/env bash
# Runs the Load File benchmark on an Xvfb of its own, on the display given (":N"), the size of
# a common lab screen.
#   scripts/bench-load-file.sh :N build/bench/bench_load_file [--load] [--repeat N]
set -euo pipefail
display=$1
shift
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  xdpyinfo -display "$display" >/dev/null 2>&1 && break
  sleep 0.05
done
DISPLAY=$display QT_QPA_PLATFORM=xcb "$@"
