#!/usr/bin/env bash
# Runs every benchmark of the build tree ($1/bench-bin/*), every window
# benchmark ($1/bench-gui/*, on a private Xvfb so that no window appears on
# the user's screen) and every script bench/*/run.sh, each in a throw-away
# home so that nothing touches the user's files. Prints their figures.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
run_in_sandbox() {
  local sandbox
  sandbox=$(mktemp -d /tmp/tarnwick-bench-XXXXXX)
  mkdir -p "$sandbox/home" "$sandbox/runtime"
  chmod 700 "$sandbox/runtime"
  (
    cd "$sandbox"
    export HOME=$sandbox/home XDG_DATA_HOME=$sandbox/home/.local/share \
      XDG_CONFIG_HOME=$sandbox/home/.config XDG_CACHE_HOME=$sandbox/home/.cache \
      XDG_RUNTIME_DIR=$sandbox/runtime TARNWICK_AUDIO_OUTPUT=${TARNWICK_AUDIO_OUTPUT:-none} \
      TARNWICK_BUILD_DIR=$build TARNWICK_SOURCE_DIR=$root
    "$@"
  ) || status=1
  rm -rf "$sandbox"
}
for bench in "$build"/bench-bin/*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  run_in_sandbox "$bench"
done
for bench in "$build"/bench-gui/*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  if command -v xvfb-run >/dev/null 2>&1; then
    run_in_sandbox xvfb-run -a -s "-screen 0 1280x1024x24" "$bench"
  elif [ -n "${DISPLAY:-}" ]; then
    run_in_sandbox "$bench"
  else
    echo "$(basename "$bench") needs Xvfb (xvfb-run) or a display" >&2
    status=1
  fi
done
for script in "$root"/bench/*/run.sh; do
  [ -x "$script" ] || continue
  echo "== $(basename "$(dirname "$script")")"
  run_in_sandbox "$script"
done
exit $status
