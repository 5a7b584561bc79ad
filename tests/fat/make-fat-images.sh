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

# ---- Volumes with folders and names -------------------------------------------------
#   <out>/names_<fat>.img        nested folders, long names with non-ASCII characters,
#                                files deleted with mdel and a folder with mdeltree, a
#                                fragmented live file and a deleted file whose clusters a
#                                later file took
#   <out>/names_<fat>.expect     "status|path|original" for every picture that must come
#                                back by name (a deleted short name has lost its first
#                                character: "_MG_0002.JPG"); "gone|path|" for the one
#                                that must not
make_picture f.jpg 400x300 16
make_picture g.jpg 240x180 17
make_picture h.jpg 360x270 18
make_picture big.jpg 1024x768 19
make_picture reuse-old.jpg 500x400 21
make_picture reuse-new.jpg 700x500 22

# FAT32 keeps a hint where free clusters begin (FSInfo), and mtools takes new clusters
# from there on; a camera's file system may well start from the beginning. "Unknown"
# (0xFFFFFFFF) makes mtools look from the first cluster, so freed clusters are taken again.
forget_free_hint() {   # image
    python3 - "$1" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as image:
    boot = image.read(512)
    if struct.unpack_from("<H", boot, 22)[0] != 0:
        sys.exit(0)                                   # FAT12/16: no FSInfo
    sector = struct.unpack_from("<H", boot, 48)[0] * struct.unpack_from("<H", boot, 11)[0]
    image.seek(sector + 492)
    image.write(struct.pack("<I", 0xFFFFFFFF))
PY
}

make_names_volume() {   # name, mkfs.fat options, size in KiB
    local name=$1 options=$2 kib=$3
    local img="$out/names_$name.img" expect="$out/names_$name.expect"
    local p="$out/pictures"
    rm -f "$img"
    # shellcheck disable=SC2086
    mkfs.fat -C $options -n CARD "$img" "$kib" >/dev/null
    mmd -i "$img" ::/DCIM ::/DCIM/100CANON ::/DCIM/101CANON ::/Ferien "::/Ferien/Sommer été 2024"
    # Reused: a picture written and deleted, then a larger one written over its clusters
    # (from another folder, so that the deleted entry stays).
    mcopy -i "$img" "$p/reuse-old.jpg" "::/Ferien/Old picture.jpg"
    mdel -i "$img" "::/Ferien/Old picture.jpg"
    forget_free_hint "$img"
    mcopy -i "$img" "$p/reuse-new.jpg" ::/NEW.JPG
    mcopy -i "$img" "$p/a.jpg" ::/DCIM/100CANON/IMG_0001.JPG
    mcopy -i "$img" "$p/b.jpg" ::/DCIM/100CANON/IMG_0002.JPG
    mcopy -i "$img" "$p/c.jpg" "::/Ferien/Sommer été 2024/Strand am Meer – Tag 1.jpg"
    mcopy -i "$img" "$p/d.jpg" "::/Ferien/Sommer été 2024/Überfahrt nach Ærø.jpg"
    mcopy -i "$img" "$p/e.jpg" ::/DCIM/101CANON/IMG_0101.JPG
    mcopy -i "$img" "$p/f.jpg" ::/DCIM/101CANON/IMG_0102.JPG
    # Fragmented: A, B, C one after another; B deleted; D, larger than B, fills B's gap
    # and goes on after C.
    mcopy -i "$img" "$p/g.jpg" ::/DCIM/100CANON/FRAG_A.JPG
    mcopy -i "$img" "$p/h.jpg" ::/DCIM/100CANON/FRAG_B.JPG
    mcopy -i "$img" "$p/a.jpg" ::/DCIM/100CANON/FRAG_C.JPG
    mdel -i "$img" ::/DCIM/100CANON/FRAG_B.JPG
    forget_free_hint "$img"
    mcopy -i "$img" "$p/big.jpg" ::/DCIM/100CANON/FRAG_D.JPG
    # Deleted by file and by folder, last: nothing is written over them.
    mdel -i "$img" ::/DCIM/100CANON/IMG_0002.JPG "::/Ferien/Sommer été 2024/Überfahrt nach Ærø.jpg"
    mdeltree -i "$img" ::/DCIM/101CANON
    cat >"$expect" <<LIST
existing|DCIM/100CANON/IMG_0001.JPG|a.jpg
deleted|DCIM/100CANON/_MG_0002.JPG|b.jpg
existing|Ferien/Sommer été 2024/Strand am Meer – Tag 1.jpg|c.jpg
deleted|Ferien/Sommer été 2024/Überfahrt nach Ærø.jpg|d.jpg
deleted|DCIM/_01CANON/_MG_0101.JPG|e.jpg
deleted|DCIM/_01CANON/_MG_0102.JPG|f.jpg
existing|DCIM/100CANON/FRAG_A.JPG|g.jpg
existing|DCIM/100CANON/FRAG_C.JPG|a.jpg
existing|DCIM/100CANON/FRAG_D.JPG|big.jpg
existing|NEW.JPG|reuse-new.jpg
gone|Ferien/Old picture.jpg|
LIST
}

make_names_volume fat12 "-F 12 -S 512 -s 4" 4000
make_names_volume fat16 "-F 16 -S 512 -s 4" 32768
make_names_volume fat32 "-F 32 -S 512 -s 1" 40000

touch "$out/ready"
