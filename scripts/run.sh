#!/usr/bin/env bash
# Starts the player; without a display, on a private virtual X server so that
# the command still works on a headless machine.
set -euo pipefail
binary=$1
shift
if [ -n "${DISPLAY:-}" ]; then
  exec "$binary" "$@"
fi
echo "No DISPLAY is set: starting the player on a virtual X server (Xvfb)."
echo "Close it with Ctrl+C."
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$binary" "$@"
