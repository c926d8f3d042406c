#!/bin/bash
# Draws the onboarding pictures into resources/images: "group.gif", three notes bouncing
# on a staff, looping for ever, and "confetti.png", one paper strip of the falling
# confetti (tinted per colour when drawn). Needs ImageMagick's convert. Run from anywhere.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/resources/images"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

frames=16
width=260
height=200
colors=("#21CE98" "#0B62C4" "#E01078")
for ((f = 0; f < frames; f++)); do
    args=()
    # The staff.
    for line in 0 1 2 3 4; do
        y=$((70 + line * 18))
        args+=(-stroke "#C9CCD3" -strokewidth 2 -draw "line 20,$y 240,$y")
    done
    # Three notes, each a head and a stem, bouncing a third of a turn apart.
    for n in 0 1 2; do
        phase=$(awk -v f=$f -v n=$n -v F=$frames 'BEGIN { printf "%.0f", 26 * sin(3.14159265 * 2 * (f / F + n / 3.0)) }')
        x=$((70 + n * 60))
        y=$((120 - n * 18 - phase))
        c=${colors[$n]}
        args+=(-stroke none -fill "$c" -draw "translate $x,$y rotate -20 ellipse 0,0 13,9 0,360")
        args+=(-stroke "$c" -strokewidth 4 -draw "line $((x + 11)),$((y - 3)) $((x + 11)),$((y - 58))")
        args+=(-stroke "$c" -strokewidth 5 -draw "line $((x + 11)),$((y - 58)) $((x + 24)),$((y - 44))")
    done
    convert -size ${width}x${height} xc:white "${args[@]}" "$work/frame-$(printf %02d $f).png"
done
convert -delay 6 -loop 0 "$work"/frame-*.png -layers Optimize "$out/group.gif"

# A small white strip with soft ends; the confetti view tints it.
convert -size 8x14 xc:none -fill white -draw "roundrectangle 0,0 7,13 2,2" "$out/confetti.png"
