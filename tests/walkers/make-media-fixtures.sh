#!/bin/sh
# Writes real TIFF, PCX, audio and video files, made by ImageMagick, exiftool and ffmpeg,
# into the folder given as the only argument. The walker tests lay each into a memory
# image and expect it to be measured at exactly its file size.
set -eu
out=${1:?usage: make-media-fixtures.sh OUTPUT_FOLDER}
mkdir -p "$out"
cd "$out"

# --- TIFF ---------------------------------------------------------------------------
convert -seed 7 -size 160x120 plasma:red-blue -depth 8 source.png
convert -seed 11 -size 120x90 plasma:green-yellow -depth 8 source2.png

# Several strips, in both byte orders; one strip of the whole picture; compressed strips.
convert source.png -compress none -define tiff:rows-per-strip=16 strips-le.tif
convert source.png -compress none -define tiff:rows-per-strip=16 -define tiff:endian=msb strips-be.tif
convert source.png -compress none -define tiff:rows-per-strip=120 one-strip-le.tif
convert source.png -compress lzw -define tiff:endian=msb lzw-be.tif
# Three pages: three IFDs in a chain.
convert source.png source2.png source.png -compress none multipage-le.tif
convert source.png source2.png -compress zip -define tiff:endian=msb multipage-be.tif

# Camera makers on TIFF structure (the RAW kinds are TIFF underneath).
exiftool -q -o canon.tif -Make=Canon "-Model=Canon EOS 5D Mark II" strips-le.tif
exiftool -q -o nikon.tif "-Make=NIKON CORPORATION" "-Model=NIKON D90" strips-le.tif
exiftool -q -o pentax.tif "-Make=PENTAX Corporation" "-Model=PENTAX K10D" strips-be.tif
exiftool -q -o olympus.tif "-Make=OLYMPUS IMAGING CORP." "-Model=E-510" strips-le.tif
exiftool -q -o nomake.tif "-Artist=Someone" strips-be.tif

# --- PCX ----------------------------------------------------------------------------
# ImageMagick writes 8-bit planes: three for true colour, one with a 256-colour palette
# at the end of the file for palette pictures.
convert source.png truecolor.pcx
convert source.png -colors 200 -type palette palette256.pcx
convert source.png -colors 16 -type palette palette16.pcx
convert -size 333x47 xc:white -fill black -draw "rectangle 10,10 200,30" wide.pcx

# --- Audio and video ----------------------------------------------------------------
video="-f lavfi -i testsrc=size=176x144:rate=10:duration=2"
audio="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2"
enc="-c:v mpeg4 -c:a aac -shortest"
ffmpeg -nostdin -y -loglevel error $video $audio $enc -f mp4 movie.mp4
ffmpeg -nostdin -y -loglevel error $video $audio $enc -f mp4 -movflags +faststart faststart.mp4
ffmpeg -nostdin -y -loglevel error $video $audio $enc -f mov movie.mov
ffmpeg -nostdin -y -loglevel error $video $audio $enc -f ipod movie.m4v
ffmpeg -nostdin -y -loglevel error $video $audio $enc -f 3gp movie.3gp
ffmpeg -nostdin -y -loglevel error $video $audio $enc -f 3g2 movie.3g2
ffmpeg -nostdin -y -loglevel error $video $audio -c:v mpeg4 -c:a pcm_s16le -shortest -f avi movie.avi

ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 \
    -c:a pcm_s16le -f wav tone.wav

tone="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3"
mp3="-c:a libmp3lame -f mp3"
ffmpeg -nostdin -y -loglevel error $tone $mp3 -b:a 128k -id3v2_version 0 plain.mp3
ffmpeg -nostdin -y -loglevel error $tone $mp3 -b:a 128k -id3v2_version 3 \
    -metadata title="Test tone" -metadata artist="Snapmend" id3v2.mp3
ffmpeg -nostdin -y -loglevel error $tone $mp3 -b:a 128k -id3v2_version 4 \
    -metadata title="Test tone" id3v24.mp3
# ffmpeg writes an ID3v1 tag only together with an ID3v2 tag: cut the ID3v2 tag off
# (10 header bytes plus its synchsafe size at bytes 6-9).
ffmpeg -nostdin -y -loglevel error $tone $mp3 -b:a 192k -id3v2_version 3 -write_id3v1 1 \
    -metadata title="Test tone" both-tags.mp3
set -- $(od -An -tu1 -j6 -N4 both-tags.mp3)
tag=$(( ($1 << 21) + ($2 << 14) + ($3 << 7) + $4 + 10 ))
tail -c +$((tag + 1)) both-tags.mp3 >id3v1.mp3
ffmpeg -nostdin -y -loglevel error $tone $mp3 -q:a 4 -id3v2_version 3 -write_id3v1 1 \
    -metadata title="Test tone" vbr-both-tags.mp3
ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 \
    $mp3 -b:a 320k -id3v2_version 0 rate48k.mp3
ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=frequency=440:sample_rate=32000:duration=2 \
    $mp3 -b:a 64k -id3v2_version 0 rate32k.mp3

rm -f source.png source2.png
