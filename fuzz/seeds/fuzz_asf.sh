#!/usr/bin/env bash
# Seeds: the header object of each WMA fixture (tags in the content
# description, the extended content description and the metadata library).
set -euo pipefail
python3 - "$2" "$1" <<'PY'
import pathlib, struct, sys
fixtures, seeds = map(pathlib.Path, sys.argv[1:])
for wma in sorted(fixtures.glob("*.wma")):
    data = wma.read_bytes()
    if len(data) < 30:
        continue
    size = struct.unpack("<Q", data[16:24])[0]
    if 30 <= size <= 65536:
        (seeds / (wma.stem + ".header")).write_bytes(data[:size])
PY
