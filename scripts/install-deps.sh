#!/usr/bin/env bash
# Installs the Debian packages the player needs to build, run and test
# (with --bench-peers: the peer players of `make bench`).
# Idempotent: packages already present are not touched, and apt is not
# called at all when nothing is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libfox-1.6-dev
  libsqlite3-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libopenmpt-dev
  libfluidsynth-dev timgm6mb-soundfont
  libtag1-dev
  libsdl2-dev libpulse-dev libx11-dev libxtst-dev libfontconfig-dev libxft-dev
  libsystemd-dev
  fonts-liberation fonts-dejavu-core fonts-wqy-microhei
  googletest libgtest-dev libbenchmark-dev
  xvfb x11-utils xdotool imagemagick
  desktop-file-utils appstream
  ffmpeg python3 python3-mutagen
  libjmac-java openjdk-17-jre-headless   # jmac writes the Monkey's Audio fixture; its package names no Java
  pulseaudio pulseaudio-utils
  dbus-daemon dbus-bin systemd
  clang libclang-rt-14-dev
)

# --bench-peers: instead, the players the benchmarks compare with (make
# bench-peers): cmus with its FFmpeg plugin (for WMA), MPD and mpc, mpv. The
# benchmarks run their own instances; MPD's package may enable a system
# service of its own, which they never use.
if [ "${1:-}" = "--bench-peers" ]; then
  packages=(cmus cmus-plugin-ffmpeg mpd mpc mpv)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
