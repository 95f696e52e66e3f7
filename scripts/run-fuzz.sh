#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/, seeds a corpus with
# the tags of the MP3 fixtures and runs the ID3 fuzzer for a million inputs,
# then the tag text fuzzer (conversions, genre decoding) for as many.
# Exits non-zero on a finding (crash, sanitizer report, hang, leak).
# Usage: scripts/run-fuzz.sh [RUNS]   (default 1000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
runs=${1:-1000000}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DTARNWICK_FUZZ=ON \
  -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target fuzz_id3 fuzz_tagtext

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

# Text seeds: the selector byte (0 UTF-16, 1 UTF-16BE, 2 UTF-8, 3 8-bit,
# 4 genre) followed by typical tag text.
text_seeds=$build/fuzz-seeds/tagtext
text_corpus=$build/fuzz-corpus/tagtext
mkdir -p "$text_seeds" "$text_corpus"
python3 - "$text_seeds" <<'PY'
import pathlib, sys
out = pathlib.Path(sys.argv[1])
samples = [
    b"\x00" + "\ufeffT\u00edtulo \U0001F3B5".encode("utf-16-le"),
    b"\x01" + "\ufeff\u00c4rtist".encode("utf-16-be"),
    b"\x02" + "\ufeffAlb\u00fcm \u266b".encode("utf-8"),
    b"\x03Caf\xe9 \x93q\x94",
    b"\x04(17)Rock(9)(138)(RX)(CR) 52",
]
for i, sample in enumerate(samples):
    (out / f"sample-{i}").write_bytes(sample)
PY

cd "$build"
# The corpora grow over runs; the seeds are read as a second folder.
"$build/fuzz/fuzz_id3" -runs="$runs" -timeout=10 -max_len=16384 \
  -dict="$root/fuzz/id3.dict" -print_final_stats=1 "$corpus" "$seeds"
"$build/fuzz/fuzz_tagtext" -runs="$runs" -timeout=10 -max_len=4096 \
  -print_final_stats=1 "$text_corpus" "$text_seeds"
echo "fuzz: no findings in $runs runs of each target"
