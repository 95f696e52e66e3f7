#!/usr/bin/env bash
# Seeds: the first 64 KiB of every fixture (each format, the further kinds
# of gen-formats, and the damaged containers of gen-damaged-containers).
set -euo pipefail
for fixture in "$2"/*; do
  [ -f "$fixture" ] || continue
  head -c 65536 "$fixture" > "$1/$(basename "$fixture")"
done
