#!/usr/bin/env bash
# Makes an exFAT card image like a camera's for the benchmark: mkfs.exfat with 128 KiB
# clusters (as SDXC cards come formatted), pictures written through exfat-fuse in rounds
# into DCIM/1xxMSDCF folders with deletions between the rounds (so later pictures
# fragment into the gaps), and a last round of deletions.
#   make-exfat-card.sh IMAGE [SIZE_MB] [PICTURES]   (defaults 2048 and 600)
# Needs root, a free loop device, /dev/fuse, exfatprogs, exfat-fuse and ImageMagick.
set -euo pipefail
image=${1:?usage: make-exfat-card.sh IMAGE [SIZE_MB] [PICTURES]}
size_mb=${2:-2048}
pictures=${3:-600}
work=$(mktemp -d)
loop=""
cleanup() {
    if mountpoint -q "$work/mnt" 2>/dev/null; then umount "$work/mnt" || true; fi
    if [ -n "$loop" ]; then losetup -d "$loop" || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A dozen distinct pictures of 0.3 to 1.5 MB, each written many times under its own name.
for i in $(seq 0 11); do
    convert -seed $((100 + i)) -size $((1200 + 100 * i))x$((900 + 75 * i)) plasma:fractal -quality 92 "$work/p$i.jpg"
done

rm -f "$image"
truncate -s "${size_mb}M" "$image"
mkfs.exfat -L CAMERA -c 128K "$image" >/dev/null
loop=$(losetup -f --show "$image")
mkdir -p "$work/mnt"
mount.exfat-fuse "$loop" "$work/mnt" >/dev/null
mnt=$work/mnt

n=0
write_round() {   # count
    local k folder
    for k in $(seq "$1"); do
        n=$((n + 1))
        folder=$mnt/DCIM/$((100 + n / 200))MSDCF
        mkdir -p "$folder"
        cp "$work/p$((n % 12)).jpg" "$folder/DSC$(printf '%05d' "$n").JPG"
    done
    sync
}
delete_every() {   # step: deletes every step-th picture written so far
    find "$mnt/DCIM" -name 'DSC*.JPG' | sort | awk -v s="$1" 'NR % s == 0' | while read -r f; do rm "$f"; done
    sync
}
write_round $((pictures / 2))
delete_every 3
write_round $((pictures / 2))
delete_every 7
umount "$mnt"
losetup -d "$loop"
loop=""
echo "$image: $n pictures written, every 3rd and then every 7th deleted"
