#!/usr/bin/env bash
# Seeds: an M3U of the audio fixtures as the player writes it (#EXTINF with
# the fixture's title), and lists over the fuzzer's own folder tree in
# /tmp/tarnwick-fuzz-m3u (music/a.mp3, music/b.ogg, music/sub/c.flac,
# music/inner.m3u, music/sub/up -> music, d.WMA): relative, absolute, CR LF,
# a folder, a nested list, an entry on a missing folder, a URL, a long line.
set -euo pipefail
out=$1 fixtures=$2
root=/tmp/tarnwick-fuzz-m3u
{
  echo '#EXTM3U'
  for f in "$fixtures"/*.mp3 "$fixtures"/*.ogg "$fixtures"/*.flac "$fixtures"/*.wma; do
    [ -e "$f" ] || continue
    name=$(basename "$f")
    echo "#EXTINF:3,Fixture Artist - ${name%.*}"
    echo "$name"
  done
} >"$out/fixtures.m3u"
printf '#EXTM3U\n#EXTINF:5,Song A\na.mp3\n#EXTINF:-1,\nb.ogg\nsub/c.flac\nnotes.txt\n' >"$out/relative.m3u"
printf '#EXTM3U\r\n#EXTINF:7,,Comma, Title\r\n%s/d.WMA\r\n%s/gone/x.mp3\r\nhttp://host/stream.mp3\r\n' "$root" "$root" >"$out/absolute.m3u"
printf 'inner.m3u\nsub\nsub/up\n%s\n#EXTINF:x\n\n' "$root" >"$out/nested.m3u"
printf '#EXTINF:9,%s\n%s\n' "$(head -c 1100 /dev/zero | tr '\0' t)" "$(head -c 1030 /dev/zero | tr '\0' p).mp3" >"$out/long.m3u"
