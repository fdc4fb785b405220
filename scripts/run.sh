#!/usr/bin/env bash
# Starts the program in its own working folder (run/), where its data files appear.
# Without a display it starts a virtual one (Xvfb) at the screen size the program is laid out for.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
program="$top/$1"
mkdir -p "$top/run"
for f in "$top"/assets/settings/*; do
  [ -e "$f" ] || continue
  cp -n "$f" "$top/run/" 2>/dev/null || true
done
cd "$top/run"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting KOLT under Xvfb (a virtual 1024x768 screen)."
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$program"
fi
exec "$program"
