#!/bin/sh
# Rasterises every SVG here to a 256 px PNG with transparency in assets/ui/.
# Needs rsvg-convert (Debian: librsvg2-bin).
# Usage: tools/icons/build.sh [--preview OUT.png]
#   --preview also writes a contact sheet of every icon at 40 px and 96 px on
#   the wooden panel colour and on light and dark backgrounds (ImageMagick).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out="$root/assets/ui"
mkdir -p "$out"
for svg in "$here"/*.svg; do
  name=$(basename "$svg" .svg)
  rsvg-convert -w 256 -h 256 -b none -o "$out/$name.png" "$svg"
done
# the application icon keeps its vector source next to the raster
cp "$here/pathwarden.svg" "$out/pathwarden.svg"

if [ "${1:-}" = "--preview" ]; then
  sheet=${2:-/tmp/icons_preview.png}
  im=/usr/bin/convert
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  for bg in "#5c3b21" "#e8e2d0" "#15171c"; do
    tag=$(echo "$bg" | tr -d '#')
    for png in "$out"/*.png; do
      n=$(basename "$png" .png)
      "$im" -size 112x112 "xc:$bg" \( "$png" -resize 96x96 \) -gravity center -composite \
        \( -size 56x112 "xc:$bg" \( "$png" -resize 40x40 \) -gravity center -composite \) +append \
        "$tmp/$tag-$n.png"
    done
    "$im" "$tmp/$tag"-*.png +append "$tmp/row-$tag.png"
  done
  "$im" "$tmp"/row-*.png -append "$sheet"
  echo "preview: $sheet"
fi
