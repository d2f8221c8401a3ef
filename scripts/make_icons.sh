#!/usr/bin/env bash
# Draws the clock icon: resources/icon.png (256 px), resources/icon.ico (16 to 256 px) and
# the smaller sizes of the desktop icon theme, resources/hicolor/NxN/apps/tessarine.png.
# Needs ImageMagick. The results are committed; run this only to change the icon.
set -euo pipefail
cd "$(dirname "$0")/.."
out=resources
mkdir -p "$out"

# A blue face with a white rim, four hour marks and hands at ten past ten. Thick strokes
# keep it legible at 16 px in the notification area.
convert -size 256x256 xc:none \
  -fill '#2563eb' -stroke '#ffffff' -strokewidth 18 -draw 'circle 128,128 128,18' \
  -stroke '#ffffff' -strokewidth 14 \
  -draw 'stroke-linecap round line 128,44 128,62' -draw 'stroke-linecap round line 212,128 194,128' \
  -draw 'stroke-linecap round line 128,212 128,194' -draw 'stroke-linecap round line 44,128 62,128' \
  -strokewidth 20 -draw 'stroke-linecap round line 128,128 84,103' \
  -strokewidth 14 -draw 'stroke-linecap round line 128,128 190,92' \
  -stroke none -fill '#f59e0b' -draw 'circle 128,128 128,114' \
  -define png:exclude-chunks=date,time "$out/icon.png"

convert "$out/icon.png" -define icon:auto-resize=256,128,64,48,32,24,16 "$out/icon.ico"
for size in 16 24 32 48 64 128; do
  mkdir -p "$out/hicolor/${size}x${size}/apps"
  convert "$out/icon.png" -resize "${size}x${size}" -depth 8 -define png:exclude-chunks=date,time \
    "$out/hicolor/${size}x${size}/apps/tessarine.png"
done
echo "wrote $out/icon.png, $out/icon.ico and $out/hicolor"
