#!/usr/bin/env bash
# Runs every benchmark of the build tree ($1/bench-bin/*), every window
# benchmark ($1/bench-gui/*, on a private Xvfb so that no window appears on
# the user's screen) and every script bench/*/run.sh, each in a throw-away
# home so that nothing touches the user's files. Prints their figures, then
# the headline figures beside the peer players' (scripts/bench/compare-figures).
#
# Usage: run-bench.sh [BUILD [NAME...]]: with names, only those benchmarks
# ("scan" or "bench_scan", "peers"). Each benchmark appends its headline
# figures to $TARNWICK_BENCH_FIGURES, by default BUILD/bench-figures.txt,
# which is emptied first unless the caller named a file of its own.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
shift $(( $# > 0 ? 1 : 0 ))
wanted=("$@")
status=0
if [ -z "${TARNWICK_BENCH_FIGURES:-}" ]; then
  TARNWICK_BENCH_FIGURES=$build/bench-figures.txt
  : >"$TARNWICK_BENCH_FIGURES"
fi
# Absolute: every benchmark runs in a folder of its own.
TARNWICK_BENCH_FIGURES=$(realpath -m "$TARNWICK_BENCH_FIGURES")
export TARNWICK_BENCH_FIGURES
declare -A ran=()
# True when the benchmark called $1 (its file or folder name) was asked for.
selected() {
  local name=$1 short=${1#bench_} w
  [ ${#wanted[@]} -eq 0 ] && return 0
  for w in "${wanted[@]}"; do
    if [ "$w" = "$name" ] || [ "$w" = "$short" ]; then
      ran[$w]=1
      return 0
    fi
  done
  return 1
}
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
  [ -x "$bench" ] && selected "$(basename "$bench")" || continue
  echo "== $(basename "$bench")"
  run_in_sandbox "$bench"
done
for bench in "$build"/bench-gui/*; do
  [ -x "$bench" ] && selected "$(basename "$bench")" || continue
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
  [ -x "$script" ] && selected "$(basename "$(dirname "$script")")" || continue
  echo "== $(basename "$(dirname "$script")")"
  run_in_sandbox "$script"
done
for w in "${wanted[@]}"; do
  [ -n "${ran[$w]:-}" ] || { echo "no benchmark called $w" >&2; status=1; }
done
echo "== figures ($TARNWICK_BENCH_FIGURES)"
python3 "$root/scripts/bench/compare-figures" "$TARNWICK_BENCH_FIGURES"
exit $status
