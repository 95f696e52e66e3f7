#!/usr/bin/env bash
# Seeds: the module fixtures, one of each kind (MOD, S3M, XM, IT).
set -euo pipefail
for kind in mod s3m xm it; do cp "$2"/*."$kind" "$1"/; done
