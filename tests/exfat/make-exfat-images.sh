#!/bin/bash
# Builds exFAT test volumes with the real tools: mkfs.exfat (exfatprogs) formats an
# image, exfat-fuse writes and deletes files on it through a loop device (it needs a
# block device; this needs root, a loop device and /dev/fuse). Files are written in
# rounds with deletions between them, so later files fragment into the gaps.
#   <out>/files/...          the originals, in the folders they have on the card
#   <out>/card.img           the card (32 KiB clusters) after every round
#   <out>/manifest           one line per file the card's folders name:
#                            STATE<TAB>PATH, STATE one of live, deleted, overwritten
#   <out>/fragmented         the path of the live file that fragments into the gaps
# and <out>/ready once everything is in place.
set -euo pipefail

out=${1:?usage: make-exfat-images.sh OUTDIR}
mkdir -p "$out/files"
rm -f "$out/ready"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
loop=""
cleanup() {
    if mountpoint -q "$work/mnt" 2>/dev/null; then umount "$work/mnt" || fusermount -u "$work/mnt" || true; fi
    if [ -n "$loop" ]; then losetup -d "$loop" || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Pictures of several sizes and a short clip; fixed seeds give the same bytes every run.
picture() {   # path geometry seed
    mkdir -p "$(dirname "$out/files/$1")"
    convert -seed "$3" -size "$2" plasma:fractal -quality 92 "$out/files/$1"
}
picture "DCIM/100MSDCF/DSC00001.JPG" 640x480 21
picture "DCIM/100MSDCF/DSC00002.JPG" 800x600 22
picture "DCIM/100MSDCF/DSC00003.JPG" 640x480 23
picture "DCIM/100MSDCF/DSC00004.JPG" 1024x768 24
picture "DCIM/100MSDCF/DSC00005.JPG" 320x240 25
picture "DCIM/100MSDCF/DSC00006.JPG" 1600x1200 26
picture "DCIM/100MSDCF/Ünïcödé 写真 with a long name.jpg" 400x300 27
picture "DCIM/101MSDCF/DSC01001.JPG" 800x600 28
picture "DCIM/101MSDCF/DSC01002.JPG" 640x480 29
picture "OLD/TRIP/IMG_0001.JPG" 640x480 30
picture "OLD/TRIP/IMG_0002.JPG" 500x400 31
picture "MISC/SOON_GONE.JPG" 900x700 32
picture "MISC/REUSED.JPG" 700x500 33
mkdir -p "$out/files/PRIVATE/M4ROOT/CLIP"
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p \
    -c:v libx264 -preset ultrafast "$out/files/PRIVATE/M4ROOT/CLIP/C0001.MP4" 2>/dev/null ||
    ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 2 "$out/files/PRIVATE/M4ROOT/CLIP/C0001.MP4"

img="$work/card.img"
truncate -s 96M "$img"
mkfs.exfat -L "CAMERA" -c 32K "$img" >/dev/null
loop=$(losetup -f --show "$img")
mkdir -p "$work/mnt"
mount.exfat-fuse "$loop" "$work/mnt" >/dev/null
mnt=$work/mnt

put() { mkdir -p "$(dirname "$mnt/$1")"; cp "$out/files/$1" "$mnt/$1"; }

# Round 1: a camera's folders, filled in order.
put "DCIM/100MSDCF/DSC00001.JPG"
put "DCIM/100MSDCF/DSC00002.JPG"
put "DCIM/100MSDCF/DSC00003.JPG"
put "DCIM/100MSDCF/DSC00004.JPG"
put "DCIM/100MSDCF/DSC00005.JPG"
put "MISC/REUSED.JPG"
put "OLD/TRIP/IMG_0001.JPG"
put "OLD/TRIP/IMG_0002.JPG"
put "PRIVATE/M4ROOT/CLIP/C0001.MP4"
put "MISC/SOON_GONE.JPG"
sync
# Deletions leave gaps between live files.
rm "$mnt/DCIM/100MSDCF/DSC00002.JPG" "$mnt/DCIM/100MSDCF/DSC00004.JPG"
rm "$mnt/MISC/REUSED.JPG"
sync
# Round 2: a large picture that fits no single gap fragments into them; a new folder
# takes further clusters (the deleted REUSED.JPG's among them).
put "DCIM/100MSDCF/DSC00006.JPG"
put "DCIM/100MSDCF/Ünïcödé 写真 with a long name.jpg"
put "DCIM/101MSDCF/DSC01001.JPG"
put "DCIM/101MSDCF/DSC01002.JPG"
sync
# Round 3: deletions that stay intact (nothing is written after them), a whole folder
# tree among them.
rm "$mnt/DCIM/100MSDCF/DSC00005.JPG"
rm "$mnt/MISC/SOON_GONE.JPG"
rm -r "$mnt/OLD"
sync
umount "$mnt"
losetup -d "$loop"
loop=""
cp --sparse=always "$img" "$out/card.img"

# What the card's folders name now, and how each file should come back.
{
    printf 'live\t%s\n' "DCIM/100MSDCF/DSC00001.JPG" "DCIM/100MSDCF/DSC00003.JPG" \
        "DCIM/100MSDCF/DSC00006.JPG" "DCIM/100MSDCF/Ünïcödé 写真 with a long name.jpg" \
        "DCIM/101MSDCF/DSC01001.JPG" "DCIM/101MSDCF/DSC01002.JPG" "PRIVATE/M4ROOT/CLIP/C0001.MP4"
    printf 'deleted\t%s\n' "DCIM/100MSDCF/DSC00005.JPG" "MISC/SOON_GONE.JPG" \
        "OLD/TRIP/IMG_0001.JPG" "OLD/TRIP/IMG_0002.JPG"
    printf 'overwritten\t%s\n' "MISC/REUSED.JPG"
} >"$out/manifest"
echo "DCIM/100MSDCF/DSC00006.JPG" >"$out/fragmented"
touch "$out/ready"
