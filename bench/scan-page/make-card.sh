#!/usr/bin/env bash
# Makes the scan page benchmark's card: a 1.5 GB FAT32 image holding about 130 finds of
# every family, as a camera and a phone leave them: 12-megapixel photos with Exif data
# (bench/thumbnails/make-photos.sh), smaller pictures of the other types, videos and
# sounds.
#
#   bench/scan-page/make-card.sh IMAGE [WORK_FOLDER]
set -euo pipefail
image=${1:?usage: make-card.sh IMAGE [WORK_FOLDER]}
work=${2:-$(dirname "$image")/card-media}
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$work/photos" "$work/other"

# 12 distinct photos, each on the card 7 times (a burst of the same scene).
bash "$root/bench/thumbnails/make-photos.sh" "$work/photos" 12 >/dev/null
o=$work/other
for i in $(seq 1 5); do
    for kind in png gif bmp tif psd; do
        f=$o/PIC_$i.${kind^^}
        [ -f "$f" ] || convert -seed "$i" -size $((800 + 100 * i))x$((600 + 60 * i)) plasma:fractal "$f"
    done
done
for i in $(seq 1 4); do
    f=$o/CLIP_$i.MP4
    [ -f "$f" ] || ffmpeg -v error -y -f lavfi -i "testsrc=size=1280x720:rate=30" -f lavfi -i "sine=frequency=$((300 * i))" \
        -t 8 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac -shortest "$f"
    f=$o/MOVIE_$i.MOV
    [ -f "$f" ] || ffmpeg -v error -y -f lavfi -i "testsrc2=size=640x480:rate=25" -t 6 -pix_fmt yuv420p -c:v libx264 \
        -preset ultrafast "$f"
    f=$o/TAKE_$i.AVI
    [ -f "$f" ] || ffmpeg -v error -y -f lavfi -i "testsrc=size=640x480:rate=25" -t 4 -c:v mjpeg -q:v 5 "$f"
done
for i in $(seq 1 5); do
    f=$o/NOTE_$i.WAV
    [ -f "$f" ] || ffmpeg -v error -y -f lavfi -i "sine=frequency=$((200 * i)):duration=5" "$f"
    f=$o/SONG_$i.MP3
    [ -f "$f" ] || ffmpeg -v error -y -f lavfi -i "sine=frequency=$((250 * i)):duration=20" -c:a libmp3lame "$f"
done

rm -f "$image"
mkfs.fat -C -F 32 -n CARD "$image" $((1536 * 1024)) >/dev/null
mmd -i "$image" ::/DCIM ::/MISC
n=0
for copy in $(seq 1 7); do
    for photo in "$work"/photos/*.JPG; do
        n=$((n + 1))
        mcopy -i "$image" "$photo" "::/DCIM/$(printf 'IMG_%04d.JPG' "$n")"
    done
done
for f in "$o"/*; do
    mcopy -i "$image" "$f" "::/MISC/$(basename "$f")"
done
echo "made $image: $n photos and $(ls "$o" | wc -l) other files"
