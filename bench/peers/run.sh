#!/usr/bin/env bash
# Peer players on the same work as our benchmarks, for the side-by-side table
# of `make bench`: cmus and MPD scan and rescan the scanner benchmark's
# 20,000-file library, and cmus takes in the playlist window benchmark's
# 1,000 new files. A peer that is not installed is recorded as such.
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
# Ends any peer the Python drivers could not (they end their own on a normal
# exit): only the listed processes, and only while they still run cmus or mpd.
stop_peers() {
  local pid
  while read -r pid; do
    if grep -qaE '^(cmus|mpd)' "/proc/$pid/cmdline" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done <"$TARNWICK_PEER_PIDS"
  rm -rf "$work"
}
trap stop_peers EXIT
trap 'exit 130' INT TERM HUP

record_missing() {
  echo "  $1 not installed"
  [ -z "${TARNWICK_BENCH_FIGURES:-}" ] || echo "$1 not-installed -" >>"$TARNWICK_BENCH_FIGURES"
}
have() { command -v "$1" >/dev/null && command -v "$2" >/dev/null; }
cmus_keys=(cmus.first_scan_20000 cmus.rescan_20000 cmus.playlist_new_1000)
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
  python3 "$here/cmus_bench.py" "$work/cmus" "$library" "$fixtures" || status=1
fi
if have mpd mpc; then
  echo "  mpd $(mpd --version | head -n1 | awk '{print $NF}' | tr -d '()')"
  mkdir "$work/mpd"
  python3 "$here/mpd_bench.py" "$work/mpd" "$library" || status=1
fi
echo "  load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
