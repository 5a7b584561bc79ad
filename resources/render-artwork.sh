#!/bin/sh
# Renders the SVG artwork into the PNG files the program embeds (artwork/*.svg -> png/).
# Run after changing a drawing; the PNG files are committed. Needs rsvg-convert
# (librsvg2-bin) and python3.
set -eu
cd "$(dirname "$0")"
mkdir -p png
render() { rsvg-convert -w "$2" -h "$3" "artwork/$1.svg" -o "png/$4.png"; }
render watermark 152 290 watermark
render header 48 48 header
render drive-fixed 48 48 drive-fixed
render drive-removable 48 48 drive-removable
render drive-physical 48 48 drive-physical
render disk-image 48 48 disk-image
render placeholder 100 90 placeholder
# The program icon in the sizes of the hicolor icon theme (installed) and of the window.
for size in 16 22 24 32 48 64 128 256; do render snapmend "$size" "$size" "snapmend-$size"; done
for t in image audio video; do render "type-$t" 16 16 "type-$t"; done

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
python3 artwork/scan-frames.py "$frames"
for f in "$frames"/scan-*.svg; do
  rsvg-convert -w 48 -h 32 "$f" -o "png/$(basename "$f" .svg).png"
done
