#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/seed-*: small
# pictures made by ImageMagick, FAT volumes made by mkfs.fat and mtools, a crafted NTFS
# boot sector, raw drives, and update lists. The corpus folders also keep what fuzzing
# found (named after the finding); this script leaves those alone.
# Needs: imagemagick, dosfstools, mtools, python3.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)/corpus
work=$(mktemp -d "${TMPDIR:-/tmp}/snapmend-seeds.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$root"/{carving,volumes,decoders,update_list}

# ---- Pictures ------------------------------------------------------------------------
convert -size 24x16 gradient:red-blue -fill white -draw 'rectangle 4,4 9,9' small.png
convert -size 160x100 gradient:green-yellow -fill red -draw 'circle 80,50 80,20' wide.png
convert small.png -type TrueColor rgb.pcx
convert small.png -type Palette -colors 20 pal.pcx
convert small.png -type bilevel mono.pcx
convert wide.png -type TrueColor wide.pcx
convert small.png -compress none raw.tga
convert small.png -compress rle rle.tga
convert small.png -type Palette -colors 16 map.tga
convert small.png -colorspace Gray gray.tga
convert -flip wide.png -compress rle wide.tga
convert small.png -depth 8 rgb.psd
convert small.png -depth 8 -compress none raw.psd
convert small.png -depth 16 deep.psd
convert small.png -colorspace Gray -depth 8 gray.psd
convert small.png -colorspace CMYK -depth 8 cmyk.psd
convert small.png -type Palette -depth 8 indexed.psd
convert wide.png -depth 8 wide.psd
convert small.png small.jpg
convert small.png small.gif
convert small.png -type TrueColor small.bmp

# The decoders' target: a byte that picks the decoder (0 PCX, 1 TGA, 2 PSD; +0x10 with
# a thumbnail's fit box), then the file.
seed() { { printf "\\$(printf '%03o' "$1")"; cat "$2"; } >"$3"; }
for f in rgb pal mono wide; do
    seed 0 "$f.pcx" "$root/decoders/seed-pcx-$f"; seed 16 "$f.pcx" "$root/decoders/seed-pcx-$f-fit"
done
for f in raw rle map gray wide; do
    seed 1 "$f.tga" "$root/decoders/seed-tga-$f"; seed 17 "$f.tga" "$root/decoders/seed-tga-$f-fit"
done
for f in rgb raw deep gray cmyk indexed wide; do
    seed 2 "$f.psd" "$root/decoders/seed-psd-$f"; seed 18 "$f.psd" "$root/decoders/seed-psd-$f-fit"
done

# Targa files found on cards carry the version 2 footer the walker looks for.
for f in raw.tga rle.tga; do printf '\000\000\000\000\000\000\000\000TRUEVISION-XFILE.\000' >>"$f"; done
pictures=(small.jpg small.png small.gif small.bmp rgb.pcx pal.pcx raw.tga rle.tga rgb.psd)

# ---- Raw drives: the pictures one after another, each from a sector boundary ---------
python3 - "${pictures[@]}" <<'PY'
import sys
out = bytearray(1024)                       # units 0 and 1 are never swept
for name in sys.argv[1:]:
    data = open(name, 'rb').read()
    out += data + bytes((-len(data)) % 512)
open('raw.img', 'wb').write(out)
PY
cp raw.img "$root/carving/seed-pictures"
seed 2 raw.img "$root/volumes/seed-raw-pictures"

# ---- FAT12 and FAT16 volumes: the pictures copied in, one deleted --------------------
# The target pads the device with zeros, so the zeros at the end are cut off.
trim() { python3 -c "import sys; d=open(sys.argv[1],'rb').read().rstrip(b'\0'); open(sys.argv[1],'wb').write(d)" "$1"; }
mkfs.fat -C -F 12 -S 512 -s 4 fat12.img 256 >/dev/null
mkfs.fat -C -F 16 -S 512 -s 1 fat16.img 8192 >/dev/null
for img in fat12.img fat16.img; do
    for f in "${pictures[@]}"; do mcopy -i "$img" "$f" "::/$f"; done
    mdel -i "$img" ::/small.gif
done
head -c 262144 fat16.img >fat16-start.img
for img in fat12.img fat16-start.img; do trim "$img"; done
seed 0 fat12.img "$root/volumes/seed-fat12"
seed 0 fat16-start.img "$root/volumes/seed-fat16"

# ---- NTFS: the boot sector the driver reads, clusters of 4 KiB with the pictures -----
python3 - "${pictures[@]}" <<'PY'
import struct, sys
boot = bytearray(512)
boot[0:3] = b'\xEB\x52\x90'; boot[3:11] = b'NTFS    '
struct.pack_into('<HB', boot, 11, 512, 8)
boot[21] = 0xF8
struct.pack_into('<QQ', boot, 40, 512, 4)   # total sectors, MFT cluster
boot[64] = 0xF6; boot[510:512] = b'\x55\xAA'
out = bytearray(boot) + bytes(4096 - 512)
for name in sys.argv[1:]:
    data = open(name, 'rb').read()
    out += data + bytes((-len(data)) % 4096)
open('ntfs.img', 'wb').write(out)
PY
seed 1 ntfs.img "$root/volumes/seed-ntfs"

# ---- Update lists ----------------------------------------------------------------------
hash=$(printf 'program bytes' | sha256sum | cut -d' ' -f1)
printf '[Snapmend]\r\nVERSION=1.870\r\nFILE0=/update_v1/snapmend\r\nFILE0_SIZE=13\r\nFILE0_SHA256=%s\r\nFILE1=//update_v1//german.ini\r\nFILE1_SIZE=0\r\nFILE1_SHA256=%s\r\n' \
    "$hash" "$(printf '' | sha256sum | cut -d' ' -f1)" >"$root/update_list/seed-list"
printf '[Snapmend]\nVERSION=1.870\nFILE0=/update_v1/snapmend\nFILE1=/update_v1/upkeeper\n' >"$root/update_list/seed-old-style"
printf '; comment\n[snapmend]\n  version = "1.9" \nfile0 = "/a"\nFILE0_size=1\n[Snapmend]\nFILE1=/b\n[Other]\nVERSION=9\n' \
    >"$root/update_list/seed-cases"
printf '[Snapmend]\r\nVERSION=1.870\r\nFILE0=/x\r\nFILE0_SIZE=2\r\nFILE0_SHA256=%s\r\n' "$hash" |
    iconv -f UTF-8 -t UTF-16LE | { printf '\377\376'; cat; } >"$root/update_list/seed-utf16"
echo "seeds written to $root"
