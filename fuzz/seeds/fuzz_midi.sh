#!/usr/bin/env bash
# Seeds: the MIDI fixtures (both formats, tempo changes, running status), and
# the format 0 one with SMPTE time (25 frames of 40 ticks) in its header.
set -euo pipefail
cp "$2"/*.mid "$1"/
python3 - "$2/tone-format0.mid" "$1/smpte.mid" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[12:14] = bytes([0xE7, 0x28])
open(sys.argv[2], "wb").write(data)
PY
