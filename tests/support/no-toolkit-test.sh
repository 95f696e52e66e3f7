#!/bin/sh
# Usage: no-toolkit-test.sh CONTROL PROGRAM...
# Fails when one of the programs loads the toolkit (FOX): the layers below the
# windows (the base, the audio engine, the tag parsers, the platform code)
# must not link it. The programs are linked with --no-as-needed, so a toolkit
# named on their link line shows in ldd even when nothing of it is used; the
# control is linked that way and must show it, or the check sees nothing.
set -u
toolkit=libFOX

if [ $# -lt 2 ]; then
  echo "usage: $0 CONTROL PROGRAM..." >&2
  exit 2
fi
control=$1
shift

if ! ldd "$control" | grep -q "$toolkit"; then
  echo "FAIL: ldd does not show $toolkit for the control $control; the check would see nothing"
  exit 1
fi

status=0
for program in "$@"; do
  if ! libraries=$(ldd "$program"); then
    echo "FAIL: ldd cannot read $program"
    status=1
  elif printf '%s\n' "$libraries" | grep "$toolkit"; then
    echo "FAIL: $program loads the toolkit (above)"
    status=1
  else
    echo "ok: $program"
  fi
done
exit $status
