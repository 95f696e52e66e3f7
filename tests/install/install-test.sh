#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what is there:
# the program, the menu entry (desktop-file-validate), the metainfo
# (appstreamcli validate), the icon at every size, the formats the menu entry
# offers to open; then starts the installed player from another folder in a
# throw-away home and sees its window.
# Usage: install-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/tarnwick-install-XXXXXX)
player=
trap '[ -n "$player" ] && kill "$player" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/tarnwick" ] || fail "no program in $prefix/bin"
desktop=$prefix/share/applications/tarnwick.desktop
[ -f "$desktop" ] || fail "no menu entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
metainfo=$prefix/share/metainfo/org.tarnwick.Player.metainfo.xml
[ -f "$metainfo" ] || fail "no metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<launchable type=\"desktop-id\">tarnwick.desktop</launchable>" "$metainfo" || fail "metainfo does not launch the menu entry"

for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/tarnwick.png
  [ -f "$icon" ] || fail "no ${size}px icon"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "$icon is not ${size}x${size}"
done

grep -qx 'Exec=tarnwick %F' "$desktop" || fail "the menu entry does not pass several files"
mimes=$(sed -n 's/^MimeType=//p' "$desktop")
for mime in audio/mpeg audio/x-mp3 audio/flac audio/x-flac audio/ogg audio/x-vorbis+ogg audio/vorbis \
            audio/x-wav audio/wav audio/x-ms-wma audio/midi audio/x-midi audio/x-mod audio/x-xm audio/x-it \
            audio/x-s3m audio/x-mpegurl audio/mpegurl audio/x-opus+ogg audio/opus audio/mp4 audio/x-m4a audio/aac \
            audio/x-ape audio/x-wavpack audio/x-aiff audio/aiff audio/x-flac+ogg application/x-cue; do
  case ";$mimes" in *";$mime;"*) ;; *) fail "the menu entry does not open $mime" ;; esac
done

# The installed player, started from a folder it cannot write to, in a home
# of its own: its window appears.
home=$work/home
mkdir -p "$home" "$work/runtime" "$work/readonly"
chmod 700 "$work/runtime"
chmod 555 "$work/readonly"
# Xvfb picks a free display itself and names it once it accepts clients, so
# this test never meets another test's server.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap '[ -n "$player" ] && kill "$player" 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
display=
for _ in $(seq 200); do
  if [ "$(wc -l <"$work/display")" -ge 1 ]; then display=:$(tr -dc 0-9 <"$work/display"); break; fi
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
[ -n "$display" ] || fail "Xvfb named no display"
(
  cd "$work/readonly"
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
    XDG_RUNTIME_DIR=$work/runtime DISPLAY=$display TARNWICK_AUDIO_OUTPUT=none PATH=$prefix/bin:$PATH \
    exec tarnwick
) >"$work/player.log" 2>&1 &
player=$!
shown=
for _ in $(seq 300); do
  if DISPLAY=$display xdotool search --name '^Tarnwick Audio Player$' >/dev/null 2>&1; then shown=1; break; fi
  kill -0 "$player" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || { cat "$work/player.log" >&2; fail "the installed player showed no window"; }
kill -TERM "$player"
wait "$player" || true
player=
[ -f "$home/.local/share/TarnwickAudioPlayer/player.ini" ] || fail "the installed player saved no settings in its data folder"
echo "install: ok"
