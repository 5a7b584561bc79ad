#!/usr/bin/env bash
# Makes the demo card: OUTDIR/demo.img, a raw image of a few MB holding pictures made by
# ImageMagick (JPEG, PNG, GIF, BMP, PSD, Targa) at sector boundaries with leftover bytes
# between them, the way deleted pictures stay behind on a card; OUTDIR/originals/ with
# the pictures themselves and OUTDIR/demo-manifest.txt with their offsets and SHA-256.
# With --fat also OUTDIR/demo-fat.img: a FAT16 card (mkfs.fat, mcopy) on which every
# other picture was deleted again (mdel).
#
#   scripts/make-demo-image.sh [--fat] [--size-mb N] [OUTDIR]      (default OUTDIR: out)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
args=()
outdir=out
while [ $# -gt 0 ]; do
    case "$1" in
        --fat) args+=(--fat) ;;
        --size-mb) args+=(--size-mb "$2"); shift ;;
        -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "make-demo-image.sh: unknown option $1" >&2; exit 2 ;;
        *) outdir=$1 ;;
    esac
    shift
done
for tool in convert python3; do
    command -v "$tool" >/dev/null || { echo "make-demo-image.sh: $tool is missing (run scripts/install-deps.sh)" >&2; exit 1; }
done
exec python3 "$here/lib/card_image.py" demo "$outdir" "${args[@]}"
