#!/bin/sh
# Renders Upkeeper's SVG artwork into the PNG files it embeds (artwork/*.svg -> png/).
# Run after changing a drawing; the PNG files are committed. Needs rsvg-convert.
set -eu
cd "$(dirname "$0")"
mkdir -p png
rsvg-convert -w 140 -h 340 artwork/band.svg -o png/band.png
for size in 16 32 48 256; do
  rsvg-convert -w "$size" -h "$size" artwork/upkeeper.svg -o "png/upkeeper-$size.png"
done
