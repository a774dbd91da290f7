#!/usr/bin/env bash
# Draws the two title banners the PDF reports place at the top of their first
# page (assets/Fonts/PDF_titleTQ.jpg and PDF_titleNU.jpg) with ImageMagick.
# Run it again only to change the pictures; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
out=assets/Fonts
mkdir -p "$out"
LIB="/usr/share/fonts/truetype/liberation"
BOLD="$LIB/LiberationSans-Bold.ttf"
REG="$LIB/LiberationSans-Regular.ttf"
[ -f "$BOLD" ] || BOLD=Helvetica-Bold
[ -f "$REG" ] || REG=Helvetica

banner() { # family, start colour, end colour, file
  convert -size 90x1635 "gradient:$2-$3" -rotate -90 \
    -fill 'rgba(255,255,255,0.18)' -draw "polygon 1180,0 1300,0 1210,90 1090,90" \
    -fill 'rgba(255,255,255,0.10)' -draw "polygon 1330,0 1390,0 1300,90 1240,90" \
    -fill white -font "$BOLD" -pointsize 46 -annotate +28+60 "$1" \
    -fill white -font "$REG" -pointsize 26 -gravity East -annotate +30+0 "Zarn Brontil  |  Diagnostic Report" \
    -strip -sampling-factor 4:2:0 -quality 88 -interlace none "JPEG:$4"
}
banner "Tessora" "#0b3d6e" "#2f8fd0" "$out/PDF_titleTQ.jpg"
banner "Vantrel" "#5a1a0e" "#d0702f" "$out/PDF_titleNU.jpg"
