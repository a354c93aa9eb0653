#!/usr/bin/env bash
# Makes the icon's PNG sizes for the freedesktop hicolor theme from
# MAINICON.png: hicolor/SIZExSIZE/access-compact.png, installed under
# share/icons/hicolor/SIZExSIZE/apps/. Needs ImageMagick; run it again (it is
# run by make_icon.sh) after changing the drawing and commit the PNGs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}"
  # -strip: no time stamps, so the same drawing gives the same bytes.
  "$convert" MAINICON.png -resize "${size}x${size}" -strip -depth 8 "PNG32:hicolor/${size}x${size}/access-compact.png"
done
