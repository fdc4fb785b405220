#!/usr/bin/env bash
# Starts the program in its own working folder (run/), where its data files appear.
# Without a display it does not start: a researcher would see nothing and could not answer the
# setup screen. It says how to start the program on the lab computer's screen instead, unless a
# virtual screen is asked for (VIRTUAL_SCREEN=1), which only checks that the program starts.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
program="$top/$1"
mkdir -p "$top/run"
for f in "$top"/assets/settings/*; do
  [ -e "$f" ] || continue
  cp -n "$f" "$top/run/" 2>/dev/null || true
done
cd "$top/run"

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting KOLT on display $DISPLAY; its files are written in $top/run."
  exec "$program"
fi
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting KOLT on the Wayland display $WAYLAND_DISPLAY; its files are written in $top/run."
  exec "$program"
fi

if [ -n "${VIRTUAL_SCREEN:-}" ] && [ "${VIRTUAL_SCREEN}" != 0 ]; then
  number=99
  while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
    number=$((number + 1))
  done
  echo "No display: starting KOLT on a virtual 1024x768 screen, display :$number. No monitor"
  echo "shows it; it only checks that the program starts. Stop it with Ctrl+C."
  exec xvfb-run -n "$number" -s "-screen 0 1024x768x24" "$program"
fi

# The desktops running on this computer, as display names (:0, :1, ...).
desktops=()
for socket in /tmp/.X11-unix/X*; do
  [ -S "$socket" ] && desktops+=(":${socket##*/X}")
done
{
  echo "KOLT needs a screen, and this terminal has none (DISPLAY is not set)."
  echo "Start it from a terminal opened on the lab computer's desktop: make run"
  if [ ${#desktops[@]} -eq 1 ]; then
    echo "A desktop is running here on display ${desktops[0]}. If you are logged in at it as this"
    echo "same user, you can start KOLT on it from here: DISPLAY=${desktops[0]} make run"
  elif [ ${#desktops[@]} -gt 1 ]; then
    echo "Desktops are running here on displays ${desktops[*]}. If you are logged in at one of"
    echo "them as this same user, you can start KOLT on it from here: DISPLAY=${desktops[0]} make run"
  fi
  echo "To check only that the program starts, on a virtual screen nobody sees:"
  echo "make run VIRTUAL_SCREEN=1"
} >&2
exit 1
