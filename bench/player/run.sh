#!/usr/bin/env bash
# The running player's CPU use while it plays an MP3 and while it is idle,
# against ffmpeg decoding the same file in real time, and its start-up time
# with a 10,000-entry playlist and a 100,000-track library (see
# PlayerBench.cpp). Runs on a private Xvfb when one is available.
set -euo pipefail
bench="${TARNWICK_BUILD_DIR:-build}/bench-gui/bench_player"
if [ ! -x "$bench" ]; then
  echo "bench_player is not built: $bench" >&2
  exit 1
fi
if command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" "$@"
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "bench_player needs Xvfb (xvfb-run) or a display" >&2
  exit 1
fi
exec "$bench" "$@"
