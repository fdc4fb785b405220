#!/usr/bin/env bash
# Starts the program in its own working folder (run/), where its data files appear.
# Without a display it does not start: a researcher would see nothing and could not answer the
# setup screen. It says how to start the program on the lab computer's screen instead, unless a
# virtual screen is asked for (VIRTUAL_SCREEN=1), which only checks that the program starts.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
# Where X servers keep their sockets, X0 for display :0 and so on.
x11_sockets=/tmp/.X11-unix
program="$top/$1"
mkdir -p "$top/run"
for f in "$top"/assets/settings/*; do
  [ -e "$f" ] || continue
  cp -n "$f" "$top/run/" 2>/dev/null || true
done
cd "$top/run"

# Ctrl+C, the way to quit before the lock screen, ends the program with a line that says so and a
# success, of make too, so that a command after `make run` still runs; any other end keeps the
# program's own status, so a crash is still a failure. A terminal sends Ctrl+C's SIGINT to its
# whole foreground process group, and GNU make, once it gets one, fails whatever its command
# then does (it ends by the signal, or says "wait: No child processes"). So where this script
# runs in the terminal's foreground, the program runs as a job of its own, which the terminal
# then gives its keys to: Ctrl+C reaches the program and not make. Without a terminal, a SIGINT
# to the script's own group is caught.
in_foreground() {
  local stat
  [ -t 2 ] && read -r -a stat </proc/$$/stat 2>/dev/null && [ "${stat[4]}" = "${stat[7]}" ]
}
# The program's end as an exit status, 130 for Ctrl+C (the program ended by it, or after it
# without a failure of its own). It runs in a subshell that catches SIGINT, so that the shell
# sees an exit, not a death by the signal, which it would take as its own interrupt.
run_program() {
  local status=0 interrupted=0
  trap 'interrupted=1' INT
  "$@" || status=$?
  if [ "$interrupted" = 1 ] && { [ "$status" = 0 ] || [ "$status" = 130 ]; }; then exit 130; fi
  exit "$status"
}
start() {
  local status=0
  if in_foreground; then set -m; fi
  trap ':' INT
  (run_program "$@") || status=$?
  # Ctrl+Z stops the program's job alone, which would be left stopped once make ended: a session
  # is not paused, so the job goes on at once.
  while [ -n "$(jobs -s)" ]; do
    status=0
    fg >/dev/null || status=$?
  done
  if [ "$status" = 130 ]; then
    echo "KOLT was ended with Ctrl+C; its files are in $top/run."
    exit 0
  fi
  exit "$status"
}

virtual=0
if [ -n "${VIRTUAL_SCREEN:-}" ] && [ "${VIRTUAL_SCREEN}" != 0 ]; then virtual=1; fi
if [ "$virtual" = 1 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "VIRTUAL_SCREEN is for a terminal without a display; this one has a display, so KOLT"
  echo "starts on it, full screen."
fi
if [ -n "${DISPLAY:-}" ]; then
  echo "Starting KOLT on display $DISPLAY; its files are written in $top/run."
  start "$program"
fi
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting KOLT on the Wayland display $WAYLAND_DISPLAY; its files are written in $top/run."
  start "$program"
fi

if [ "$virtual" = 1 ]; then
  number=99
  while [ -e "/tmp/.X$number-lock" ] || [ -e "$x11_sockets/X$number" ]; do
    number=$((number + 1))
  done
  echo "No display: starting KOLT on a virtual 1024x768 screen, display :$number. No monitor"
  echo "shows it; it only checks that the program starts. Stop it with Ctrl+C."
  start xvfb-run -n "$number" -s "-screen 0 1024x768x24" "$program"
fi

# The desktops running on this computer, as display names (:0, :1, ...) in numeric order, and
# those whose X socket is this user's: a server another user started has a socket of theirs
# (an X server that runs as root has root's, whoever is logged in at it).
numbers=()
for socket in "$x11_sockets"/X*; do
  number="${socket##*/X}"
  [ -S "$socket" ] && [[ "$number" =~ ^[0-9]+$ ]] && numbers+=("$number")
done
desktops=()
own=()
if [ ${#numbers[@]} -gt 0 ]; then
  for number in $(printf '%s\n' "${numbers[@]}" | sort -n); do
    desktops+=(":$number")
    if [ -O "$x11_sockets/X$number" ]; then own+=(":$number"); fi
  done
fi
{
  echo "KOLT needs a screen, and this terminal has none (DISPLAY is not set)."
  echo "Start it from a terminal opened on the lab computer's desktop: make run"
  if [ ${#desktops[@]} -eq 1 ] && [ ${#own[@]} -eq 1 ]; then
    echo "A desktop is running here on display ${desktops[0]}, and its X socket is this user's: you"
    echo "can start KOLT on it from here: DISPLAY=${desktops[0]} make run"
  elif [ ${#desktops[@]} -eq 1 ]; then
    echo "A desktop is running here on display ${desktops[0]}. If you are logged in at it as this"
    echo "same user, you can start KOLT on it from here: DISPLAY=${desktops[0]} make run"
  elif [ ${#desktops[@]} -gt 1 ] && [ ${#own[@]} -gt 0 ]; then
    sockets="the X socket of ${own[*]} is"
    [ ${#own[@]} -eq 1 ] || sockets="the X sockets of ${own[*]} are"
    echo "Desktops are running here on displays ${desktops[*]}; $sockets this user's:"
    echo "you can start KOLT on ${own[0]} from here: DISPLAY=${own[0]} make run"
  elif [ ${#desktops[@]} -gt 1 ]; then
    echo "Desktops are running here on displays ${desktops[*]}. If you are logged in at one of"
    echo "them as this same user, you can start KOLT on it from here: DISPLAY=${desktops[0]} make run"
  fi
  echo "To check only that the program starts, on a virtual screen nobody sees:"
  echo "make run VIRTUAL_SCREEN=1"
} >&2
exit 1
