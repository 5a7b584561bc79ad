#!/bin/bash
# snapmend-cli end to end on a FAT32 and an NTFS image made by the real tools: every
# picture, live or deleted, is found and saved byte for byte (SHA-256 of the saved set
# equals that of the originals), and each volume driver refuses the other's image.
set -euo pipefail

cli=${1:?usage: cli-scan-volumes.sh SNAPMEND_CLI}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$here/make-fat-images.sh" "$work/fat" >/dev/null
bash "$here/../ntfs/make-ntfs-images.sh" "$work/ntfs" >/dev/null

digests() { (cd "$1" && sha256sum "${@:2}" | cut -d' ' -f1 | sort); }

check_volume() {   # image, folder of the originals, expected file system
    local image=$1 originals=$2 fs=$3 saved
    saved=$(mktemp -d -p "$work")
    "$cli" scan "$image" --types jpg --save "$saved" >"$saved.log" 2>&1 || { cat "$saved.log"; exit 1; }
    grep -q "($fs)" "$saved.log" || { echo "expected $fs:"; cat "$saved.log"; exit 1; }
    if [ "$(digests "$originals" a.jpg b.jpg c.jpg d.jpg e.jpg)" != "$(cd "$saved" && sha256sum ./* | cut -d' ' -f1 | sort)" ]; then
        echo "saved files of $image differ from the originals"
        exit 1
    fi
}

check_volume "$work/fat/fat32.img" "$work/fat/pictures" FAT32
check_volume "$work/ntfs/ntfs4k.img" "$work/ntfs/pictures" NTFS

if "$cli" scan "$work/fat/fat32.img" --as ntfs >/dev/null 2>&1; then echo "FAT image taken for NTFS"; exit 1; fi
if "$cli" scan "$work/ntfs/ntfs4k.img" --as fat >/dev/null 2>&1; then echo "NTFS image taken for FAT"; exit 1; fi
echo ok
