#!/bin/bash
# Renders the committed artwork as the player shows it, scaled 4x, into one
# PNG for review:  src/images/contact-sheet.sh [OUT.png]   (needs ImageMagick)
#
# Skin images are drawn opaque (the player loads them with IMAGE_OPAQUE), so
# their black corners are shown black, exactly as on screen. Rows:
#   1-2  normal / hover images on the button-bar gradient (0,64,64 -> 0,255,255)
#   3-4  normal / hover images on black (the control row's background)
#   5    the transport row, the control row and the playlist button bar
#   6    the application icon on light, dark, white and gradient backgrounds
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-contact-sheet.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

normal=(0 1 2 3 4 5 6 7 8 9 10 22 24)
hover=(11 12 13 14 15 16 17 18 19 20 21 23 25)
cell=28
width=$((cell * ${#normal[@]}))

gradient() {  # gradient WIDTH HEIGHT OUT: the 40-pixel gradient tiled down
  convert -size 40x40 'gradient:rgb(0,64,64)-rgb(0,255,255)' \
    -write mpr:g +delete -size "$1x$2" tile:mpr:g "$3"
}

tile() {  # tile INDEX: the image with transparency dropped, as the toolkit draws it
  printf '( %s/skin%02d.gif -background black -alpha remove -alpha off )' "$here" "$1"
}

# row BACKGROUND OUT INDEX...: images on a 32-pixel strip, 4 pixels from the top
row() {
  local bg=$1 dst=$2; shift 2
  local args=() x=2
  for i in "$@"; do
    # shellcheck disable=SC2046
    args+=($(tile "$i") -geometry "+$x+4" -composite)
    x=$((x + cell))
  done
  convert "$bg" "${args[@]}" "$dst"
}

gradient "$width" 32 "$work/grad.png"
convert -size "${width}x32" xc:black "$work/black.png"
row "$work/grad.png" "$work/r1.png" "${normal[@]}"
row "$work/grad.png" "$work/r2.png" "${hover[@]}"
row "$work/black.png" "$work/r3.png" "${normal[@]}"
row "$work/black.png" "$work/r4.png" "${hover[@]}"

# Row 5: transport buttons with one hovered, the control row's buttons, the
# playlist bar; separated by grey gaps.
gradient 140 32 "$work/g5a.png"
row "$work/g5a.png" "$work/r5a.png" 0 12 2 3 6
convert -size 84x32 xc:black "$work/b5.png"
row "$work/b5.png" "$work/r5b.png" 4 5 24
gradient 140 32 "$work/g5c.png"
row "$work/g5c.png" "$work/r5c.png" 7 19 9 10 22
convert "$work/r5a.png" -size 8x32 xc:gray50 "$work/r5b.png" -size 8x32 xc:gray50 \
  "$work/r5c.png" +append -background gray50 -extent "${width}x32" "$work/r5.png"

# Row 6: the icon; its 192,192,192 surround is transparent on screen.
icons=()
for bg in 'gray85' 'rgb(40,40,48)' 'white'; do
  convert -size 40x36 "xc:$bg" \( "$here/appicon.gif" -transparent 'rgb(192,192,192)' \) \
    -geometry +4+2 -composite "$work/i$bg.png"
  icons+=("$work/i$bg.png")
done
gradient 40 36 "$work/ig.png"
convert "$work/ig.png" \( "$here/appicon.gif" -transparent 'rgb(192,192,192)' \) \
  -geometry +4+2 -composite "$work/igc.png"
icons+=("$work/igc.png")
convert "${icons[@]}" +append -background gray50 -extent "${width}x36" "$work/r6.png"

convert "$work"/r{1,2,3,4,5,6}.png -background gray50 -splice 0x2 -append \
  -scale 400% "$out"
echo "$out"
