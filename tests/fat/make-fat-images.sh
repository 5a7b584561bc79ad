#!/bin/bash
# Builds FAT test volumes with the real tools, without mounting anything:
#   <out>/pictures/*.jpg         the originals (made with ImageMagick)
#   <out>/<name>.img             FAT12, FAT16 and FAT32 images holding the pictures
#   <out>/<name>.deleted         names of the pictures deleted again with mdel
# and <out>/ready once everything is in place.
set -euo pipefail

out=${1:?usage: make-fat-images.sh OUTDIR}
mkdir -p "$out/pictures"
rm -f "$out/ready"
export MTOOLS_SKIP_CHECK=1

# Pictures of several sizes; a fixed seed gives the same bytes every run.
make_picture() {   # name geometry seed
    convert -seed "$3" -size "$2" plasma:fractal -quality 90 "$out/pictures/$1"
}
make_picture a.jpg 160x120 11
make_picture b.jpg 320x240 12
make_picture c.jpg 640x480 13
make_picture d.jpg 200x150 14
make_picture e.jpg 800x600 15

# name, mkfs.fat options, size in KiB, files to delete after copying
make_volume() {
    local name=$1 options=$2 kib=$3 delete=$4
    local img="$out/$name.img"
    rm -f "$img"
    # shellcheck disable=SC2086
    mkfs.fat -C $options "$img" "$kib" >/dev/null
    mmd -i "$img" ::/DCIM
    for picture in a b c d e; do
        mcopy -i "$img" "$out/pictures/$picture.jpg" "::/DCIM/${picture^^}.JPG"
    done
    : >"$out/$name.deleted"
    for picture in $delete; do
        mdel -i "$img" "::/DCIM/${picture^^}.JPG"
        echo "$picture.jpg" >>"$out/$name.deleted"
    done
}

make_volume fat12 "-F 12 -S 512 -s 4" 4096 "b"
make_volume fat16 "-F 16 -S 512 -s 4" 32768 "c d"
# FAT32 needs at least 65,525 clusters to be FAT32 by its count; the images are sparse.
make_volume fat32 "-F 32 -S 512 -s 8" 276480 "a e"
# FAT32 with 4 KiB sectors and one sector per cluster.
make_volume fat32_4k "-F 32 -S 4096 -s 1" 300000 "b"

touch "$out/ready"
