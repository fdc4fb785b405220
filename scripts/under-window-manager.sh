#!/usr/bin/env bash
# Runs a command on an X display of its own under the openbox window manager, as a lab computer's
# desktop would: used by the tests of what a window manager may do to the participant's screens.
set -euo pipefail
dir=$(mktemp -d)
xvfb=
wm=
stop() {
  [ -n "$wm" ] && { kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; }
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  rm -rf "$dir"
}
trap stop EXIT
# Xvfb takes a free display number itself and names it once it listens: servers that tests beside
# this one start at the same moment never share a number, as they can where the number is guessed
# from the lock files.
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
number=
read -r number <"$dir/display" || true
if [ -z "$number" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
start_openbox() {
  openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$dir/openbox.log" 2>&1 &
  wm=$!
}
# The window manager is ready once it names itself on the root window: waited for up to 120 s, a
# bound against a hang that a busy machine does not reach. One that could not reach the new
# server (seen now and then on a busy machine) is started again.
await_openbox() {
  local deadline=$((SECONDS + 120))
  until wmctrl -m >/dev/null 2>&1; do
    if ! kill -0 "$xvfb" 2>/dev/null; then
      echo "Xvfb on $DISPLAY exited" >&2
      exit 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "openbox did not start on $DISPLAY:" >&2
      cat "$dir/openbox.log" >&2
      exit 1
    fi
    if ! kill -0 "$wm" 2>/dev/null; then
      wait "$wm" 2>/dev/null || true
      echo "openbox exited as it started on $DISPLAY, started again:" >&2
      cat "$dir/openbox.log" >&2
      start_openbox
    fi
    sleep 0.05
  done
}
# Runs the command under a window manager that is ready; sets `status` and `crashed`. A window
# manager that went away meanwhile leaves the windows as they were: say so.
run_under_openbox() {
  start_openbox
  await_openbox
  status=0
  "$@" || status=$?
  crashed=
  if ! kill -0 "$wm" 2>/dev/null; then
    crashed=yes
    echo "openbox exited while the command ran:" >&2
    cat "$dir/openbox.log" >&2
  fi
}
run_under_openbox "$@"
# Openbox crashes now and then (signal 11) on a busy machine while the tests ask it for what a
# pager and a taskbar would: a command that failed without its window manager is run once more
# under a new one, and what happened stays in the output.
if [ -n "$crashed" ] && [ "$status" -ne 0 ]; then
  echo "the command failed without its window manager: run once more under a new openbox" >&2
  run_under_openbox "$@"
fi
exit "$status"
