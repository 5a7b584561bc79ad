#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/seed-*: small
# pictures made by ImageMagick, FAT volumes made by mkfs.fat and mtools, a crafted NTFS
# boot sector, the records of a real NTFS table (mkntfs, ntfscp), raw drives, exFAT cards
# written through exfat-fuse, and update lists. The corpus folders also keep what fuzzing
# found (named after the finding); this script leaves those alone.
# Needs: imagemagick, dosfstools, mtools, ntfs-3g, python3; for the exFAT seeds exfatprogs,
# exfat-fuse, root and a free loop device (they are skipped with a note without them).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)/corpus
work=$(mktemp -d "${TMPDIR:-/tmp}/snapmend-seeds.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$root"/{carving,volumes,exfat,decoders,update_list}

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

# A Multi-Picture Format JPEG: small.jpg with an "MPF" APP2 index after its APP0 and a
# preview (another ImageMagick JPEG) after its end marker, then a PNG.
convert wide.png -resize 64x40 preview.jpg
python3 - small.jpg preview.jpg small.png <<'PY'
import struct, sys
primary, preview, png = (open(name, 'rb').read() for name in sys.argv[1:])
at = 2 + 2 + struct.unpack('>H', primary[4:6])[0] if primary[2:4] == b'\xff\xe0' else 2
# "MPF\0", big-endian TIFF header, three directory entries (version, count, MP entries), two entries.
index = b'MM\0\x2a' + struct.pack('>I', 8) + struct.pack('>H', 3)
index += struct.pack('>HHI4s', 0xB000, 7, 4, b'0100') + struct.pack('>HHII', 0xB001, 4, 1, 2)
index += struct.pack('>HHII', 0xB002, 7, 32, 50) + struct.pack('>I', 0)
segment_bytes = 2 + 2 + 4 + len(index) + 32
primary_bytes = len(primary) + segment_bytes
header_at = at + 8
index += struct.pack('>IIIHH', 0x20030000, primary_bytes, 0, 0, 0)
index += struct.pack('>IIIHH', 0x00010002, len(preview), primary_bytes - header_at, 0, 0)
segment = b'\xff\xe2' + struct.pack('>H', segment_bytes - 2) + b'MPF\0' + index
mpf = primary[:at] + segment + primary[at:] + preview
out = bytearray(1024) + mpf + bytes((-len(mpf)) % 512) + png
open('mpf.img', 'wb').write(out)
PY
cp mpf.img "$root/carving/seed-mpf"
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

# ---- The same devices with failing sectors: a first byte with the top bit set, then four
# ranges (start sector / 2, sectors); bit 6 reads through the read-ahead layer.
failing() { { printf "\\$(printf '%03o' "$1")"; printf "$2"; cat "$3"; } >"$4"; }
failing 130 '\003\002\010\001\040\010\000\000' raw.img "$root/volumes/seed-raw-pictures-failing"
failing 194 '\002\001\006\040\000\000\000\000' raw.img "$root/volumes/seed-raw-pictures-failing-readahead"
failing 192 '\000\001\150\004\200\002\000\000' fat16-start.img "$root/volumes/seed-fat16-failing"

# A FAT12 volume for the pass of names: nested folders, long names with non-ASCII
# characters, a file deleted alone, a folder deleted with everything in it, and a
# fragmented file.
mkfs.fat -C -F 12 -S 512 -s 1 names.img 240 >/dev/null
mmd -i names.img ::/DCIM ::/DCIM/100CANON ::/DCIM/101CANON "::/Été 2024"
mcopy -i names.img small.jpg ::/DCIM/100CANON/IMG_0001.JPG
mcopy -i names.img small.png ::/DCIM/100CANON/GAP.PNG
mcopy -i names.img small.gif "::/Été 2024/Überfahrt nach Ærø.gif"
mcopy -i names.img small.bmp ::/DCIM/101CANON/IMG_0101.BMP
mdel -i names.img ::/DCIM/100CANON/GAP.PNG
mcopy -i names.img rgb.psd "::/Été 2024/A long name that needs several entries.psd"
mdel -i names.img "::/Été 2024/Überfahrt nach Ærø.gif"
mdeltree -i names.img ::/DCIM/101CANON
trim names.img
seed 0 names.img "$root/volumes/seed-fat12-names"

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

# The table reader's target: records 1 onwards of a real table (mkntfs, ntfscp), fix-ups
# undone as the harness expects them; 1 KiB clusters as the harness lays out.
mkdir -p "$root/mft"
truncate -s 2M mft.img
mkntfs -F -Q -q -c 1024 mft.img 2>/dev/null
ntfscp -q mft.img small.jpg SMALL.JPG
ntfscp -q mft.img wide.png "A wide picture with a long name.png"
ntfscp -q mft.img small.gif tiny.gif
python3 - mft.img "$root/mft/seed-mkntfs" <<'PY'
import struct, sys
img = open(sys.argv[1], 'rb').read()
cluster = struct.unpack_from('<H', img, 11)[0] * img[13]
table = struct.unpack_from('<Q', img, 48)[0] * cluster
out = bytearray()
for n in range(1, 40):
    record = bytearray(img[table + n * 1024: table + (n + 1) * 1024])
    if record[:4] == b'FILE':
        usa = struct.unpack_from('<H', record, 4)[0]
        for stride in range(2):
            record[(stride + 1) * 512 - 2:(stride + 1) * 512] = record[usa + 2 * (stride + 1):usa + 2 * (stride + 2)]
    out += record
open(sys.argv[2], 'wb').write(out)
PY
# The same table with the files' non-resident $DATA marked compressed (16-cluster units),
# so that the pass reads their clusters as compressed units.
python3 - "$root/mft/seed-mkntfs" "$root/mft/seed-compressed" <<'PY'
import struct, sys
table = bytearray(open(sys.argv[1], 'rb').read())
for base in range(0, len(table) - 1023, 1024):
    if table[base:base + 4] != b'FILE':
        continue
    at = base + struct.unpack_from('<H', table, base + 20)[0]
    while at + 8 <= base + 1024:
        kind, length = struct.unpack_from('<II', table, at)
        if kind == 0xFFFFFFFF or length < 16 or at + length > base + 1024:
            break
        if kind == 0x80 and table[at + 8] == 1 and table[at + 9] == 0:
            struct.pack_into('<H', table, at + 12, 0x0001)   # compressed
            struct.pack_into('<H', table, at + 34, 4)        # units of 2^4 clusters
        at += length
open(sys.argv[2], 'wb').write(table)
PY

# ---- exFAT: a 256 KiB card with 512-byte clusters written through exfat-fuse ---------
# Folders, the pictures, a fragmented file and deletions. The first byte asks the target
# to seal the boot checksum afresh (bit 0).
exfat_seed() {
    local img=exfat.img loop
    truncate -s 256K "$img"
    mkfs.exfat -b 4096 -c 512 -L SEED "$img" >/dev/null
    loop=$(losetup -f --show "$img")
    mkdir -p mnt
    if ! mount.exfat-fuse "$loop" mnt >/dev/null; then losetup -d "$loop"; return 1; fi
    mkdir -p mnt/DCIM/100TEST mnt/OLD
    cp small.jpg mnt/DCIM/100TEST/A.JPG; cp small.png mnt/DCIM/100TEST/B.PNG
    cp small.gif mnt/OLD/C.GIF; cp small.bmp mnt/DCIM/100TEST/D.BMP
    rm mnt/DCIM/100TEST/B.PNG
    cat small.jpg small.jpg small.jpg >mnt/DCIM/100TEST/FRAGMENT.JPG
    rm -r mnt/OLD
    umount mnt
    losetup -d "$loop"
    trim "$img"
    seed 1 "$img" "$root/exfat/seed-card"
    seed 0 "$img" "$root/exfat/seed-card-as-is"
}
if [ "$(id -u)" = 0 ] && command -v mount.exfat-fuse >/dev/null && command -v mkfs.exfat >/dev/null; then
    exfat_seed || echo "exFAT seeds skipped: exfat-fuse could not mount the image" >&2
else
    echo "exFAT seeds skipped: they need root, exfatprogs and exfat-fuse" >&2
fi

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
