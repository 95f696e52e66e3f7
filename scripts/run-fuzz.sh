#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/, seeds a corpus with
# the tags of the MP3 fixtures and runs the ID3 fuzzer for a million inputs.
# Exits non-zero on a finding (crash, sanitizer report, hang, leak).
# Usage: scripts/run-fuzz.sh [RUNS]   (default 1000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
runs=${1:-1000000}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DTARNWICK_FUZZ=ON \
  -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target fuzz_id3

fixtures=$build/fixtures
[ -f "$fixtures/.stamp" ] || "$root/scripts/make-fixtures.sh" "$fixtures"

# Seeds: each MP3 fixture's ID3v2 tag followed by its ID3v1 tag, when it has them.
seeds=$build/fuzz-seeds/id3
corpus=$build/fuzz-corpus/id3
mkdir -p "$seeds" "$corpus"
python3 - "$fixtures" "$seeds" <<'PY'
import pathlib, sys
fixtures, seeds = map(pathlib.Path, sys.argv[1:])
for mp3 in sorted(fixtures.glob("*.mp3")):
    data = mp3.read_bytes()
    seed = b""
    if data[:3] == b"ID3" and len(data) >= 10:
        s = data[6:10]
        size = 10 + (s[0] << 21 | s[1] << 14 | s[2] << 7 | s[3]) + (10 if data[3] == 4 and data[5] & 0x10 else 0)
        seed += data[:size]
    if len(data) >= 128 and data[-128:-125] == b"TAG":
        seed += data[-128:]
    if seed:
        (seeds / (mp3.stem + ".tag")).write_bytes(seed)
PY

cd "$build"
# The corpus grows over runs; the seeds are read as a second, read-only folder.
exec "$build/fuzz/fuzz_id3" -runs="$runs" -timeout=10 -max_len=16384 \
  -dict="$root/fuzz/id3.dict" -print_final_stats=1 "$corpus" "$seeds"
