#!/usr/bin/env bash
# Makes the audio fixtures the tests use, into the folder given as $1.
# Every file is generated here (ffmpeg for the compressed formats, our own
# scripts for modules and MIDI), so the tests need no downloaded media.
set -euo pipefail
out=${1:?usage: make-fixtures.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# tone NAME FREQ SECONDS ENCODER-ARGS... : a stereo sine with the four tags.
tone() {
  local name=$1 freq=$2 seconds=$3
  shift 3
  ff -f lavfi -i "sine=frequency=${freq}:sample_rate=44100:duration=${seconds}" \
     -ac 2 \
     -metadata artist="Fixture Artist" -metadata title="Tone ${freq} Hz" \
     -metadata album="Fixture Album" -metadata genre="Electronic" \
     "$@" "$tmp/$name"
  mv "$tmp/$name" "$out/$name"
}

tone tone-440.wav   440 3 -c:a pcm_s16le
tone tone-523.flac  523 3 -c:a flac
tone tone-587.mp3   587 3 -c:a libmp3lame -b:a 192k
tone tone-659-vbr.mp3 659 3 -c:a libmp3lame -q:a 4
tone tone-698.ogg   698 3 -c:a libvorbis -q:a 4
tone tone-784.wma   784 3 -c:a wmav2 -b:a 128k

# Further generators (modules, MIDI, tag variants): each scripts/fixtures/gen-*
# script is run with the output folder as its argument.
for generator in "$here"/fixtures/gen-*; do
  [ -x "$generator" ] || continue
  "$generator" "$out"
done

touch "$out/.stamp"
