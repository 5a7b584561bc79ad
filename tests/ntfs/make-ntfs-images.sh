#!/bin/bash
# Builds NTFS test volumes with the real tools, without mounting anything:
#   <out>/pictures/[a-e].jpg     the originals (made with ImageMagick) put on every volume
#   <out>/pictures/small.jpg     a picture of less than 4 KiB
#   <out>/pictures/exact10000.jpg  a picture of exactly 10,000 bytes
#   <out>/<name>.img             NTFS images holding the pictures (mkntfs, ntfscp)
#   <out>/<name>.deleted         pictures whose data was freed again (ntfstruncate to 0
#                                bytes: the clusters are released, their bytes stay)
# and <out>/ready once everything is in place.
set -euo pipefail

out=${1:?usage: make-ntfs-images.sh OUTDIR}
mkdir -p "$out/pictures"
rm -f "$out/ready" "$out/tools.log"

make_picture() {   # name geometry seed
    convert -seed "$3" -size "$2" plasma:fractal -quality 90 "$out/pictures/$1"
}
make_picture a.jpg 160x120 21
make_picture b.jpg 320x240 22
make_picture c.jpg 640x480 23
make_picture d.jpg 200x150 24
make_picture e.jpg 800x600 25
# Exactly 10,000 bytes: a small real JPEG padded with a comment segment right after SOI.
convert -seed 26 -size 80x60 plasma:fractal -quality 80 "$out/pictures/small.jpg"
python3 - "$out/pictures/small.jpg" "$out/pictures/exact10000.jpg" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
pad = 10000 - len(data) - 4
assert 0 <= pad < 65000, len(data)
comment = b'\xff\xfe' + struct.pack('>H', pad + 2) + b'P' * pad
open(sys.argv[2], 'wb').write(data[:2] + comment + data[2:])
PY

# name, sector size, cluster size, size in MiB, pictures to free after copying
make_volume() {
    local name=$1 sector=$2 cluster=$3 mib=$4 delete=$5
    local img="$out/$name.img"
    rm -f "$img"
    truncate -s "${mib}M" "$img"
    # mkntfs warns that an image file has no disk geometry: expected, kept out of sight.
    mkntfs -F -Q -q -s "$sector" -c "$cluster" "$img" 2>>"$out/tools.log"
    for picture in a b c d e; do
        ntfscp -q "$img" "$out/pictures/$picture.jpg" "${picture^^}.JPG"
    done
    : >"$out/$name.deleted"
    for picture in $delete; do
        local inode
        inode=$(ntfsls -i "$img" | awk -v n="${picture^^}.JPG" '$2 == n { print $1 }')
        ntfstruncate -q -f "$img" "$inode" 0 2>>"$out/tools.log"
        echo "$picture.jpg" >>"$out/$name.deleted"
    done
}

make_volume ntfs4k 512 4096 32 "c"
make_volume ntfs1k 1024 2048 32 "b d"

touch "$out/ready"
