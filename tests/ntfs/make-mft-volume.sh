#!/bin/bash
# Builds an NTFS volume through the real driver (ntfs-3g over FUSE) whose files the master
# file table reader must give back by name:
#   <out>/named.img      the volume
#   <out>/expected.tsv   one line per picture put on it: state, SHA-256, path
#                        state: live, deleted (rm, clusters left free), overwritten (rm,
#                        clusters given to another file since), compressed (live, in a
#                        folder marked compressed, its units holding compressed data),
#                        carved (rm, then its record wiped: no name is left)
#   <out>/fragments.txt  the path of the picture scattered over one-cluster runs
# and <out>/ready once everything is in place. Needs root (FUSE), ntfs-3g, mkntfs,
# setfattr, ImageMagick and python3.
set -euo pipefail

out=${1:?usage: make-mft-volume.sh OUTDIR}
mkdir -p "$out"
rm -f "$out/ready" "$out/expected.tsv"
img="$out/named.img"
source "$(cd "$(dirname "$0")" && pwd)/ntfs3g-volume.sh"
ntfs3g_begin "$out"

picture() {   # file geometry seed [extra convert options]
    convert -seed "$3" -size "$2" plasma:fractal ${4:-} "$1"
}
picture "$work/a.jpg" 320x240 41 "-quality 90"
picture "$work/b.jpg" 200x150 42 "-quality 90"
picture "$work/c.jpg" 640x480 43 "-quality 90"
picture "$work/d.jpg" 160x120 44 "-quality 90"
picture "$work/e.jpg" 400x300 45 "-quality 90"
picture "$work/f.png" 120x90 46
picture "$work/g.jpg" 240x180 47 "-quality 85"
picture "$work/h.jpg" 480x360 51 "-quality 92"
picture "$work/k.jpg" 360x240 52 "-quality 90"
picture "$work/big.jpg" 2400x1800 48 "-quality 95"
picture "$work/v.jpg" 300x200 49 "-quality 90"
# Small enough to stay inside the file's record: one 40-byte GIF, and a PNG of a few hundred
# bytes whose content runs across the record's first 512-byte boundary (the fix-up bytes).
convert -size 4x4 xc:red -strip "$work/tiny.gif"
convert -seed 50 -size 10x8 plasma:fractal -strip "$work/mini.png"
convert -size 320x240 gradient:blue-white -type truecolor "$work/flat.bmp"
# A JPEG with a hole: its own bytes, then 1 MiB left unwritten, then 4 KiB of ones.
python3 - "$work/d.jpg" "$work/sparse.jpg" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
with open(sys.argv[2], 'wb') as f:
    f.write(data)
    f.seek(len(data) + (1 << 20))
    f.write(b'\x01' * 4096)
PY

truncate -s 32M "$img"
ntfs3g_mount "$img"

expect() {   # state source path: copies source to path (unless state is deleted later)
    local sum
    sum=$(sha256sum <"$2" | cut -d' ' -f1)
    printf '%s\t%s\t%s\n' "$1" "$sum" "$3" >>"$out/expected.tsv"
}
put() {   # state source path
    mkdir -p "$(dirname "$mnt/$3")"
    cp "$2" "$mnt/$3"
    expect "$@"
}

# The big picture is written a cluster at a time in turn with another file (as when two
# files are written at once): it lies scattered over every other cluster, in so many runs
# that its record needs an attribute list and extension records. It comes first, while the
# table still has free records for them.
mkdir -p "$mnt/Big"
python3 - "$work/big.jpg" "$mnt/Big/fragmented.jpg" "$mnt/between.bin" <<'PY'
import os, sys
data = open(sys.argv[1], 'rb').read()
picture = os.open(sys.argv[2], os.O_WRONLY | os.O_CREAT)
other = os.open(sys.argv[3], os.O_WRONLY | os.O_CREAT)
for at in range(0, len(data), 4096):
    os.write(picture, data[at:at + 4096])
    os.write(other, os.urandom(4096))
os.close(picture)
os.close(other)
PY
expect live "$work/big.jpg" "Big/fragmented.jpg"
echo "Big/fragmented.jpg" >"$out/fragments.txt"

long="A rather long name for a holiday picture taken on the beach at sunset, kept to show that names past the old limits come back whole.jpg"
put live "$work/a.jpg" "DCIM/100CANON/IMG_0001.JPG"
put live "$work/b.jpg" "DCIM/100CANON/IMG_0002.JPG"
put live "$work/f.png" "Fotos/Ñandú été/straße 写真.png"
put live "$work/g.jpg" "$long"
put live "$work/tiny.gif" "Icons/tiny.gif"
put live "$work/mini.png" "Icons/mini.png"
# The sparse copy keeps its hole (cp would fill it in).
cp --sparse=always "$work/sparse.jpg" "$mnt/sparse.jpg"
expect live "$work/sparse.jpg" "sparse.jpg"
mkdir "$mnt/Compressed"
setfattr -n system.ntfs_attrib_be -v 0x00000800 "$mnt/Compressed"
put compressed "$work/flat.bmp" "Compressed/flat.bmp"
put compressed "$work/h.jpg" "Compressed/photo.jpg"
put deleted "$work/c.jpg" "Trash/old1.jpg"
put deleted "$work/e.jpg" "Gone/inner/pic.jpg"
put overwritten "$work/v.jpg" "victim.jpg"
# Deleted, and its record wiped afterwards (as when the table gives it to another file):
# only carving can find it.
put carved "$work/k.jpg" "Lost/lost.jpg"
lost_record=$(stat -c %i "$mnt/Lost/lost.jpg")
# Made now so that it takes a record of its own, not the one victim.jpg leaves.
: >"$mnt/reuse.bin"


# victim.jpg's clusters go to reuse.bin; the files deleted after it keep theirs.
rm "$mnt/victim.jpg"
python3 - "$mnt/reuse.bin" <<'PY'
import os, sys
f = os.open(sys.argv[1], os.O_WRONLY | os.O_APPEND)
try:
    while True:
        os.write(f, os.urandom(4096))
except OSError:
    pass
os.close(f)
PY
rm "$mnt/Trash/old1.jpg"
rm -r "$mnt/Gone"
rm "$mnt/Lost/lost.jpg"

ntfs3g_unmount
python3 - "$img" "$lost_record" <<'PY'
import struct, sys
path, record = sys.argv[1], int(sys.argv[2])
with open(path, 'r+b') as f:
    boot = f.read(512)
    cluster = struct.unpack_from('<H', boot, 11)[0] * boot[13]
    table = struct.unpack_from('<Q', boot, 48)[0] * cluster
    f.seek(table + record * 1024)   # the table's first run holds the records made here
    f.write(bytes(1024))
PY
touch "$out/ready"
