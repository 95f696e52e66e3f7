#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one for
# a while: seeds come from fuzz/seeds/<target>.sh (fed the fixtures), extra
# flags from fuzz/<target>.options. The corpora in build-fuzz/fuzz-corpus grow
# over runs. Exits non-zero on the first finding (crash, sanitizer report,
# timeout, leak); the finding's input is left in build-fuzz/findings/<target>.
# Usage: scripts/run-fuzz.sh [SECONDS_PER_TARGET [TARGET...]]
#   (default 600 seconds, every target; "build" instead of the seconds only
#   builds them, as CI does)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seconds=${1:-600}
shift || true

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeder in "$root"/fuzz/seeds/*.sh; do
    targets+=("$(basename "$seeder" .sh)")
  done
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DTARNWICK_FUZZ=ON \
  -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"
if [ "$seconds" = build ]; then
  echo "fuzz: built ${targets[*]}"
  exit 0
fi

fixtures=$build/fixtures
[ -f "$fixtures/.stamp" ] || "$root/scripts/make-fixtures.sh" "$fixtures"

cd "$build"
for target in "${targets[@]}"; do
  seeds=$build/fuzz-seeds/$target
  corpus=$build/fuzz-corpus/$target
  findings=$build/findings/$target
  rm -rf "$seeds"
  mkdir -p "$seeds" "$corpus" "$findings"
  "$root/fuzz/seeds/$target.sh" "$seeds" "$fixtures"
  options=()
  if [ -f "$root/fuzz/$target.options" ]; then
    read -r -a options < <(sed "s|@ROOT@|$root|g" "$root/fuzz/$target.options")
  fi
  echo "fuzz: $target for $seconds s"
  # A probe must answer in milliseconds: one second on one input is a finding.
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "${options[@]}" "$corpus" "$seeds"
done
echo "fuzz: no findings in ${targets[*]} ($seconds s each)"
