#!/usr/bin/env bash
# Library window search-to-painted-table times and memory with 100,000
# tracks (see LibraryWindowBench.cpp). Runs on a private Xvfb when one is
# available, so no window appears on the user's screen; otherwise on $DISPLAY.
set -euo pipefail
bench="${TARNWICK_BUILD_DIR:-build}/bench-gui/bench_library_window"
if [ ! -x "$bench" ]; then
  echo "bench_library_window is not built: $bench" >&2
  exit 1
fi
if command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$bench"
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "bench_library_window needs Xvfb (xvfb-run) or a display" >&2
  exit 1
fi
exec "$bench"
