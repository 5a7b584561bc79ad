#!/usr/bin/env bash
# End to end: one raw image holding a real file of every TIFF, camera RAW, audio, video
# and PCX kind, each at a sector boundary with other bytes between them. snapmend-cli
# must find every one, with the expected type, and save copies identical to the
# originals. Needs SNAPMEND_CLI (the program); the fixture script sits next to this one.
set -euo pipefail

cli=${SNAPMEND_CLI:?}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/snapmend-walkers-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

sh "$here/make-media-fixtures.sh" files >/dev/null

# Kinds no tool here writes: a MIDI file of two tracks and a Fujifilm RAW (header with
# the raw data's offset and length at 100 and 104, big-endian).
{
    printf 'MThd\000\000\000\006\000\001\000\002\000\140'
    printf 'MTrk\000\000\000\010\000\220\074\100\140\200\074\000'
    printf 'MTrk\000\000\000\004\000\377\057\000'
} >files/song.mid
{
    printf 'FUJIFILMCCD-RAW 0201FF383501'
    head -c 72 /dev/zero
    printf '\000\000\010\000\000\000\020\000'   # raw data at 2048, 4096 bytes long
    head -c $((2048 - 108)) /dev/zero
    head -c 4096 /dev/zero | tr '\000' '\125'
} >files/camera.raf

# File name and the type the scan must give it, in the order they are laid out.
expected=(
    strips-le.tif:TIF strips-be.tif:TIF multipage-le.tif:TIF lzw-be.tif:TIF
    canon.tif:CR2 nikon.tif:NEF pentax.tif:PEF olympus.tif:ORF camera.raf:RAF
    truecolor.pcx:PCX palette256.pcx:PCX
    movie.mp4:MP4 faststart.mp4:MP4 movie.mov:MOV movie.m4v:M4V movie.3gp:3GP movie.3g2:3G2
    movie.avi:AVI tone.wav:WAV song.mid:MID
    plain.mp3:MP3 id3v2.mp3:MP3 id3v1.mp3:MP3 vbr-both-tags.mp3:MP3
)

# Two empty sectors (never scanned), then each file on a sector boundary followed by a
# sector of other bytes.
head -c 1024 /dev/zero >card.img
for item in "${expected[@]}"; do
    file=files/${item%%:*}
    size=$(stat -c %s card.img)
    truncate -s $(( (size + 511) / 512 * 512 )) card.img
    cat "$file" >>card.img
    size=$(stat -c %s card.img)
    truncate -s $(( (size + 511) / 512 * 512 )) card.img
    head -c 512 /dev/zero | tr '\000' '\125' >>card.img
done
head -c 4096 /dev/zero >>card.img

"$cli" scan card.img --as raw --types all --save saved >out.txt 2>err.txt </dev/null ||
    { cat out.txt err.txt >&2; fail "snapmend-cli exited $?"; }

n=0
for item in "${expected[@]}"; do
    n=$((n + 1))
    name=${item%%:*}
    type=${item##*:}
    saved=saved/IMAGE_$n.$type
    [ -f "$saved" ] || { cat out.txt >&2; fail "missing $saved (for $name)"; }
    cmp -s "$saved" "files/$name" || fail "$saved differs from $name"
done
count=$(find saved -type f | wc -l)
[ "$count" -eq "$n" ] || { cat out.txt >&2; fail "$count files saved, expected $n"; }
echo "all $n files found and saved intact"
