#!/usr/bin/env bash
# Seeds: each MP3 fixture's ID3v2 tag followed by its ID3v1 tag, when it has them.
set -euo pipefail
python3 - "$2" "$1" <<'PY'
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
