#!/usr/bin/env bash
# Runs a command on an X display of its own (the first free one) under the openbox window
# manager, as a lab computer's desktop would: used by the tests of what a window manager may do
# to the participant's screens.
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --inside "$@"
fi
shift
openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true' EXIT
# The window manager is ready once it names itself on the root window: waited for up to 30 s,
# a bound against a hang that a busy machine does not reach.
for _ in $(seq 1 600); do
  wmctrl -m >/dev/null 2>&1 && break
  sleep 0.05
done
wmctrl -m >/dev/null
"$@"
