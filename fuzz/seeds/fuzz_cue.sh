#!/usr/bin/env bash
# Seeds: the cue-image fixtures (an external CRLF sheet, a FLAC with a
# CUESHEET comment, a WavPack with an APEv2 "cuesheet" item), and small
# sheets: several files with pregaps, a data track, Windows-1252 text.
set -euo pipefail
out=$1 fixtures=$2
cp "$fixtures/cue-image.cue" "$out/external.cue"
# The images' metadata is at their ends or starts: a cut keeps the seeds small.
head -c 8192 "$fixtures/cue-image.flac" >"$out/comment.flac"
{ head -c 256 "$fixtures/cue-image.wv"; tail -c 1024 "$fixtures/cue-image.wv"; } >"$out/apev2.wv"
printf 'FILE "01.wav" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 03:10:00\nFILE "02.wav" WAVE\nINDEX 01 00:00:00\n' >"$out/multi.cue"
printf 'FILE x.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nREM REPLAYGAIN_TRACK_GAIN -3.2 dB\nINDEX 01 10:00:00\n' >"$out/data.cue"
printf 'TITLE "Caf\xe9 \x93q\x94"\nfile d.wav wave\n\ttrack 1 audio\n\t\tindex 1 0:0:0\n' >"$out/cp1252.cue"
