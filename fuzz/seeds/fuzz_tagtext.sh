#!/usr/bin/env bash
# Seeds: the selector byte (0 UTF-16, 1 UTF-16BE, 2 UTF-8, 3 8-bit, 4 genre)
# followed by typical tag text.
set -euo pipefail
python3 - "$1" <<'PY'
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
