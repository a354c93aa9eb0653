#!/usr/bin/env bash
# Draws the application icon: a database cylinder of three stacked discs with
# a downward arrow that stands for squeezing it smaller. Writes MAINICON.png
# (256 px) and MAINICON.ico (16, 24, 32, 48, 256 px). Needs ImageMagick.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

body='#2f6db5' rim='#8fc1f0' edge='#173a66' arrow='#f2a516'
"$convert" -size 256x256 xc:none -strokewidth 6 -stroke "$edge" \
  -fill "$body" -draw "rectangle 40,60 216,196" \
  -fill "$body" -draw "ellipse 128,196 88,30 0,180" \
  -stroke none -fill "$body" -draw "rectangle 43,60 213,194" \
  -stroke "$edge" -fill none -draw "line 40,60 40,196" -draw "line 216,60 216,196" \
  -stroke "$rim" -strokewidth 5 -fill none -draw "ellipse 128,105 88,30 0,180" -draw "ellipse 128,150 88,30 0,180" \
  -stroke "$edge" -strokewidth 6 -fill "$rim" -draw "ellipse 128,60 88,30 0,360" \
  -stroke "$edge" -strokewidth 5 -fill "$arrow" \
  -draw "polygon 108,20 148,20 148,70 172,70 128,118 84,70 108,70" \
  -depth 8 "$work/icon256.png"
cp "$work/icon256.png" MAINICON.png
for size in 16 24 32 48; do
  "$convert" "$work/icon256.png" -resize "${size}x${size}" "$work/icon$size.png"
done
"$convert" -depth 8 "$work/icon16.png" "$work/icon24.png" "$work/icon32.png" "$work/icon48.png" "$work/icon256.png" MAINICON.ico
"$(dirname "${BASH_SOURCE[0]}")/make_theme_icons.sh"
