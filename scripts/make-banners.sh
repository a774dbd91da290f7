#!/bin/sh
# Draws the banner pictures of the window's bottom row into assets/Fonts:
#   LowerTQ.gif  left banner, first family   (207 x 34 px, the left picture's place)
#   LowerNU.gif  right banner, second family (306 x 24 px, the right picture's place)
#   Banner.gif   right banner before a unit is identified (306 x 24 px)
# Needs ImageMagick's convert and the Carlito font (fonts-crosextra-carlito).
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/assets/Fonts"
mkdir -p "$out"
font=Carlito-Bold
plain=Carlito

# Left banner: a dark blue plate with a lightning mark and the family's name.
convert -size 207x34 gradient:'#0b2f5c'-'#1d5fa8' \
  -fill '#ffd23f' -stroke '#ffd23f' -draw "polygon 10,4 22,4 16,15 24,15 9,31 13,18 6,18" \
  -stroke none -fill white -font "$font" -pointsize 17 -annotate +32+17 'Tessora' \
  -fill '#ffd23f' -font "$plain" -pointsize 10 -annotate +33+29 'line power protection' \
  -fill white -font "$font" -pointsize 12 -gravity east -annotate +8+0 'ZQM' \
  "$out/LowerTQ.gif"

# Right banner, second family: a green strip with its name.
convert -size 306x24 gradient:'#114d2c'-'#2e8b57' \
  -fill '#e8ffe8' -stroke '#e8ffe8' -draw "polygon 8,3 16,3 12,10 17,10 7,21 10,13 5,13" \
  -stroke none -fill white -font "$font" -pointsize 15 -annotate +24+17 'Vantrel ZQM' \
  -fill '#d8f5d8' -font "$plain" -pointsize 11 -gravity east -annotate +8+0 'power protection monitor' \
  "$out/LowerNU.gif"

# Right banner before a unit answers: the program's own line.
convert -size 306x24 xc:'#3a3f47' \
  -fill '#f0a030' -draw "rectangle 0,0 5,23" \
  -fill white -font "$font" -pointsize 14 -annotate +12+17 'Zarn Brontil' \
  -fill '#c9d1db' -font "$plain" -pointsize 11 -gravity east -annotate +8+0 'Diagnostic Tool 4.4' \
  "$out/Banner.gif"

echo "banners written to $out"
