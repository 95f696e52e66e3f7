#!/usr/bin/env bash
# Seeds: the same as the probe's (the first 64 KiB of every fixture).
exec "$(dirname "$0")/fuzz_probe.sh" "$@"
