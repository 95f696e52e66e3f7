#!/usr/bin/env bash
# Peer players on the same work as our benchmarks, for the side-by-side table
# of `make bench`: cmus and MPD scan and rescan the scanner benchmark's
# 20,000-file library, and cmus takes in the playlist window benchmark's
# 1,000 files, new and then known. A peer that is not installed is recorded
# as such.
# Run by scripts/run-bench.sh in a throw-away home, with TARNWICK_BUILD_DIR,
# TARNWICK_SOURCE_DIR and TARNWICK_BENCH_FIGURES set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${TARNWICK_BUILD_DIR:?run by scripts/run-bench.sh}
source_dir=${TARNWICK_SOURCE_DIR:?run by scripts/run-bench.sh}
library=$build/bench-data/scan-library

export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
work=$(mktemp -d /tmp/tarnwick-peers-XXXXXX)
export TARNWICK_PEER_PIDS=$work/pids
: >"$TARNWICK_PEER_PIDS"
driver=
# Ends the running driver (which ends its peers), then any peer it could not
# end: only the listed processes, and only while they still run cmus or mpd.
stop_peers() {
  local pid
  if [ -n "$driver" ]; then
    kill -TERM "$driver" 2>/dev/null || true
    wait "$driver" 2>/dev/null || true
  fi
  while read -r pid; do
    if grep -qaE '^(cmus|mpd)' "/proc/$pid/cmdline" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done <"$TARNWICK_PEER_PIDS"
  rm -rf "$work"
}
trap stop_peers EXIT
trap 'exit 130' INT TERM HUP

# Runs a Python driver in the background, so that a signal to this script is
# handled at once instead of after the driver's last figure.
run_driver() {
  python3 "$@" &
  driver=$!
  wait "$driver"
  local result=$?
  driver=
  return $result
}
record_missing() {
  echo "  $1 not installed"
  [ -z "${TARNWICK_BENCH_FIGURES:-}" ] || echo "$1 not-installed -" >>"$TARNWICK_BENCH_FIGURES"
}
have() { command -v "$1" >/dev/null && command -v "$2" >/dev/null; }
# After a driver failed: "KEY failed -" for each of its keys it did not record.
record_failed() {
  local key
  for key in "$@"; do
    [ -z "${TARNWICK_BENCH_FIGURES:-}" ] || grep -q "^$key " "$TARNWICK_BENCH_FIGURES" ||
      echo "$key failed -" >>"$TARNWICK_BENCH_FIGURES"
  done
  status=1
}
cmus_keys=(cmus.first_scan_20000 cmus.rescan_20000 cmus.playlist_new_1000 cmus.playlist_known_1000)
mpd_keys=(mpd.first_scan_20000 mpd.rescan_20000)
have cmus cmus-remote || { for key in "${cmus_keys[@]}"; do record_missing "$key"; done; }
have mpd mpc || { for key in "${mpd_keys[@]}"; do record_missing "$key"; done; }
have cmus cmus-remote || have mpd mpc || exit 0

# The library the scanner benchmark measures (kept between runs), and the six
# fixtures the 1,000 new files link to.
"$source_dir/scripts/bench/gen-scan-library" "$library"
fixtures=$build/fixtures
if [ ! -e "$fixtures/.stamp" ]; then
  fixtures=$work/fixtures
  "$source_dir/scripts/make-fixtures.sh" "$fixtures" >/dev/null
fi

echo "  load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
if have cmus cmus-remote; then
  echo "  cmus $(cmus --version | head -n1 | cut -d' ' -f2)"
  mkdir "$work/cmus"
  run_driver "$here/cmus_bench.py" "$work/cmus" "$library" "$fixtures" || record_failed "${cmus_keys[@]}"
fi
if have mpd mpc; then
  echo "  mpd $(mpd --version | head -n1 | awk '{print $NF}' | tr -d '()')"
  mkdir "$work/mpd"
  run_driver "$here/mpd_bench.py" "$work/mpd" "$library" || record_failed "${mpd_keys[@]}"
fi
echo "  load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
