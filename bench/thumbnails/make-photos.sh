#!/usr/bin/env bash
# Makes camera-like 12-megapixel JPEG photos for the thumbnail benchmark.
#
#   bench/thumbnails/make-photos.sh FOLDER [COUNT]      (default 6 photos)
#
# Each photo is 4000 x 3000: a plasma fractal (smooth colour areas with structure at
# every scale), softened like a lens and given sensor grain, saved at quality 92 with
# 4:2:2 chroma subsampling as many cameras do, 3 to 5 MB each. exiftool then writes the
# EXIF a camera writes: maker, model, times, exposure, and a 160 x 120 preview in IFD1.
# Every third photo is tagged as shot upright (Orientation 6, "Rotate 90 CW"), so the
# decoder's EXIF turn is part of the measurement. Photos already present are kept; the
# seeds make the set the same on every machine with the same ImageMagick.
set -euo pipefail
folder=${1:?usage: make-photos.sh FOLDER [COUNT]}
count=${2:-6}
command -v convert >/dev/null || { echo "make-photos.sh: ImageMagick's convert is missing" >&2; exit 1; }
command -v exiftool >/dev/null || { echo "make-photos.sh: exiftool is missing (libimage-exiftool-perl)" >&2; exit 1; }
mkdir -p "$folder"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for ((i = 1; i <= count; i++)); do
    name=$(printf 'IMG_%04d.JPG' "$i")
    target=$folder/$name
    [ -f "$target" ] && continue
    # Grain from ISO 100 to ISO 1600 or so: cleaner photos compress to fewer bytes.
    grain=$(awk -v i="$i" 'BEGIN {printf "%.2f", 0.15 + 0.1 * ((i - 1) % 5)}')
    convert -seed "$i" -size 4000x3000 plasma:fractal -blur 0x2 \
        -seed "$((i + 1000))" -attenuate "$grain" +noise Gaussian \
        -sampling-factor 2x1 -quality 92 "$work/photo.jpg"
    convert "$work/photo.jpg" -thumbnail 160x120 -strip -quality 85 "$work/preview.jpg"
    orientation=1
    if ((i % 3 == 0)); then orientation=6; fi
    stamp=$(printf '2024:06:%02d 10:%02d:00' $(((i - 1) % 28 + 1)) $((i % 60)))
    exiftool -q -overwrite_original \
        -Make=Canon "-Model=Canon EOS 1100D" -Software="Firmware Version 1.0.5" \
        "-DateTimeOriginal=$stamp" "-CreateDate=$stamp" "-ModifyDate=$stamp" \
        -ExposureTime=1/125 -FNumber=5.6 -ISO=$((100 << ((i - 1) % 5))) -FocalLength=35 \
        -ExposureProgram#=2 -MeteringMode#=5 -Flash#=16 -ColorSpace#=1 -ExifImageWidth=4000 -ExifImageHeight=3000 \
        "-Orientation#=$orientation" "-ThumbnailImage<=$work/preview.jpg" \
        "$work/photo.jpg"
    mv "$work/photo.jpg" "$target"
    echo "made $target ($(stat -c %s "$target") bytes, grain $grain, orientation $orientation)"
done
