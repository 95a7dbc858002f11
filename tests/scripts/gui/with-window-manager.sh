#!/bin/sh
# Runs a command on the display DISPLAY names (xvfb-run's) with openbox as
# its window manager: starts openbox, waits until it manages the screen,
# runs the command and ends openbox by its process id.
set -u
# GTK programs (the file chooser) keep their settings in memory, without a
# session bus.
export GSETTINGS_BACKEND=memory
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  tries=$((tries + 1))
  if [ "$tries" -gt 400 ] || ! kill -0 "$manager" 2>/dev/null; then
    echo "with-window-manager: openbox did not start" >&2
    kill "$manager" 2>/dev/null
    exit 1
  fi
  sleep 0.05
done
"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit $status
