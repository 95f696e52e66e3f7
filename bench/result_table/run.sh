#!/usr/bin/env bash
# Result table fill, paint and memory figures (see ResultTableBench.cpp).
set -euo pipefail
bench="${TARNWICK_BUILD_DIR:-build}/bench-gui/bench_result_table"
if [ ! -x "$bench" ]; then
  echo "bench_result_table is not built: $bench" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$bench"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$bench"
