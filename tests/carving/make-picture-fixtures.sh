#!/bin/sh
# Writes real pictures made by ImageMagick (and exiftool) into the folder given as the
# only argument. The carving tests lay them into a memory image and expect the walkers
# to measure each at exactly its file size.
set -eu
out=${1:?usage: make-picture-fixtures.sh OUTPUT_FOLDER}
mkdir -p "$out"
cd "$out"

# Two source pictures with plenty of detail, the same on every run.
convert -seed 7 -size 160x120 plasma:red-blue source.png
convert -seed 11 -size 160x120 plasma:green-yellow source2.png

convert source.png -type truecolor bmp3:truecolor.bmp
convert source.png -colors 16 -type palette bmp3:palette.bmp

# One frame with a global colour table; an animation with the NETSCAPE looping block
# (an application extension), graphic control blocks and local colour tables.
convert source.png -colors 256 still.gif
convert -delay 20 -loop 0 source.png source2.png -resize 120x90 animated.gif

# A camera-like photo: EXIF in APP1 with an embedded JPEG thumbnail (its own FF D8 ..
# FF D9) ahead of the main picture.
convert source.png -resize 640x480! -quality 90 photo.jpg
convert source.png -resize 160x120! -quality 75 thumbnail.jpg
exiftool -q -overwrite_original "-ThumbnailImage<=thumbnail.jpg" -Make=Canon "-Model=Canon EOS 5D" \
    "-DateTimeOriginal=2024:05:01 10:00:00" photo.jpg
rm thumbnail.jpg
# Standard Huffman tables (no optimised coding), as most cameras write them.
convert source.png -quality 85 -sampling-factor 2x2 -define jpeg:optimize-coding=false plain.jpg

convert source.png picture.png
convert source.png -depth 8 -alpha on -channel A -evaluate set 60% +channel alpha.png

# Photoshop: run-length and raw, 8 and 16 bits per sample, and 1-bit bitmaps whose width
# is not a multiple of 8.
convert source.png -depth 8 rle8.psd
convert source.png -depth 16 rle16.psd
convert source.png -depth 8 -compress none raw8.psd
convert source.png -resize 121x77! -type bilevel -depth 1 -compress none bitmap-raw.psd
convert source.png -resize 121x77! -type bilevel -depth 1 bitmap-rle.psd

# Targa, uncompressed and run-length. ImageMagick writes no version 2 footer; real
# files from paint programs carry one, so it is appended: extension area offset 0,
# developer directory offset 0, "TRUEVISION-XFILE." and a zero byte.
convert source.png -compress none picture.tga
convert source.png -compress rle rle.tga
for f in picture.tga rle.tga; do
    printf '\000\000\000\000\000\000\000\000TRUEVISION-XFILE.\000' >>"$f"
done

# Targa as ImageMagick writes it, without a footer: sized from the header alone. True
# colour (plain, run-length, run-length with alpha), with an image ID (the comment
# becomes one), colour-mapped (plain and run-length) and grey.
convert source.png -compress none bare.tga
convert source.png -compress rle bare-rle.tga
convert source.png -alpha set -channel A -evaluate set 60% +channel -compress rle alpha-rle.tga
convert source.png -compress none -set comment "Snapmend test card" id.tga
convert source.png -colors 64 -type palette -compress none mapped.tga
convert source.png -colors 64 -type palette -compress rle mapped-rle.tga
convert source.png -colorspace gray -type grayscale -compress rle grey-rle.tga

rm source.png source2.png
