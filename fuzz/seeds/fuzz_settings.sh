#!/usr/bin/env bash
# Seeds: player.ini as formatSettings writes it (first-start defaults, and a
# used player with library folders), and hand-edited files: CR LF line ends,
# continuation lines, a folder holding '=', lines longer than the reader's
# 1023-byte buffer.
set -euo pipefail
out=$1
colors='color_back1=0,0,0
color_back2=50,50,50
color_1=0,238,0
color_2=247,148,28
color_grad1=0,64,64
color_grad2=0,255,255'
printf 'defdir=/root\nplaypos=-1\nvolume=100\nrepeat=0\nshuffle=0\ncrossfade=0\n%s\n' "$colors" >"$out/defaults.ini"
printf 'defdir=/music/new\nplaypos=3\nvolume=42\nrepeat=1\nshuffle=1\ncrossfade=2000\n%s\nlibrarydirs=/music/one\n/music/with=sign\n/mnt/usb/Musik\n' \
  "$colors" >"$out/used.ini"
printf 'volume=7\r\nrepeat=yes\r\ncolor_1=1,,2,3,4\r\nlibrarydirs=/a\r\n\r\n=/b\r\n/c\r\n' >"$out/crlf.ini"
printf 'orphan\ndefdir=/x\ttab\nplaypos=99999999999\nlibrarydirs=\n\n/d\n\n' >"$out/continued.ini"
{
  printf 'defdir=/%s\n' "$(head -c 1500 /dev/zero | tr '\0' d)"
  printf 'librarydirs=/%s\n/%s\n' "$(head -c 1010 /dev/zero | tr '\0' f)" "$(head -c 1030 /dev/zero | tr '\0' g)"
} >"$out/long-lines.ini"
