#!/bin/bash
# snapmend-cli end to end on a FAT32 and an NTFS image made by the real tools: every
# picture, live or deleted, is found and saved byte for byte (SHA-256 of the saved set
# equals that of the originals), and each volume driver refuses the other's image. On a
# FAT image with folders and long names, the files come back by name: listed with path
# and status, in JSON with times and extents, saved in their folders, filtered by
# --deleted-only, and left to carving alone with --no-names; a deleted file whose clusters a
# later file took is listed, and saved apart, only when asked for. Short names with letters
# beyond ASCII are read in the chosen code page (437 unless --codepage says 850).
set -euo pipefail

cli=$(realpath "${1:?usage: cli-scan-volumes.sh SNAPMEND_CLI}")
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
    if [ "$(digests "$originals" a.jpg b.jpg c.jpg d.jpg e.jpg)" != "$(cd "$saved" && find . -type f -exec sha256sum {} + | cut -d' ' -f1 | sort)" ]; then
        echo "saved files of $image differ from the originals"
        exit 1
    fi
}

check_volume "$work/fat/fat32.img" "$work/fat/pictures" FAT32
check_volume "$work/ntfs/ntfs4k.img" "$work/ntfs/pictures" NTFS

if "$cli" scan "$work/fat/fat32.img" --as ntfs >/dev/null 2>&1; then echo "FAT image taken for NTFS"; exit 1; fi
if "$cli" scan "$work/ntfs/ntfs4k.img" --as fat >/dev/null 2>&1; then echo "NTFS image taken for FAT"; exit 1; fi
echo ok

# ---- Names and folders ---------------------------------------------------------------
names=$work/fat/names_fat16.img
cd "$work"
# (Windows ends its lines with CR LF.)
"$cli" scan "$names" --types jpg 2>/dev/null | tr -d '\r' >lines.txt
grep -q '^DCIM/100CANON/IMG_0001.JPG .* at byte [0-9]*, existing$' lines.txt || { cat lines.txt; echo "no line for a live file"; exit 1; }
grep -q '^DCIM/100CANON/_MG_0002.JPG .* at byte [0-9]*, deleted$' lines.txt || { cat lines.txt; echo "no line for a deleted file"; exit 1; }
grep -q ' by name, [0-9]* carved$' lines.txt || { cat lines.txt; echo "no named/carved count"; exit 1; }

"$cli" scan "$names" --types jpg --json --save named >named.json 2>/dev/null
"$cli" scan "$names" --types jpg --json --deleted-only >deleted.json 2>/dev/null
"$cli" scan "$names" --types jpg --json --no-names >carved.json 2>/dev/null
python3 - "$work/fat/names_fat16.expect" "$work/fat/pictures" <<'PY'
import hashlib, json, os, sys
expect = [line.rstrip("\n").split("|") for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
pictures = sys.argv[2]
digest = lambda path: hashlib.sha256(open(path, "rb").read()).hexdigest()

named = json.load(open("named.json"))
by_path = {f["path"]: f for f in named["finds"]}
for status, path, original in expect:
    if status == "gone":
        assert path not in by_path, path
        continue
    find = by_path[path]
    assert find["status"] == status, find
    assert find["times"]["modified"] and find["times"]["created"], find
    assert sum(e["length"] for e in find["extents"]) >= find["size"], find
    assert find["saved"] == "saved", find
    # Windows writes its own separators.
    assert find["saved_to"].replace("\\", "/") == "named/" + path, find
    assert digest("named/" + path) == digest(os.path.join(pictures, original)), path
assert len(by_path["DCIM/100CANON/FRAG_D.JPG"]["extents"]) > 1
for find in named["finds"]:
    if find["status"] == "carved":
        assert find["times"] is None and find["path"].startswith("LostFiles/"), find
        assert find["saved_to"].replace("\\", "/").startswith("named/LostFiles/"), find

deleted = json.load(open("deleted.json"))
statuses = {f["status"] for f in deleted["finds"]}
assert "existing" not in statuses and "deleted" in statuses, statuses
assert {f["path"] for f in deleted["finds"] if f["status"] == "deleted"} == \
    {p for s, p, o in expect if s == "deleted"}

carved = json.load(open("carved.json"))
assert carved["finds"] and all(f["status"] == "carved" for f in carved["finds"]), carved["finds"]
PY
echo "names: ok"

# ---- Overwritten deleted files ---------------------------------------------------------
# "Ferien/Old picture.jpg" was deleted and NEW.JPG written over its clusters: left out by
# default, listed as overwritten on request, saved only with --save-overwritten and then
# below Overwritten/; the carving is the same either way.
"$cli" scan "$names" --types jpg --show-overwritten 2>/dev/null | tr -d '\r' >shown.txt
grep -q '^Ferien/Old picture.jpg .*, overwritten$' shown.txt || { cat shown.txt; echo "no line for the overwritten file"; exit 1; }
"$cli" scan "$names" --types jpg --show-overwritten --save shown-saved 2>/dev/null | tr -d '\r' >shown-saved.txt
grep -q 'overwritten not saved (--save-overwritten saves them)$' shown-saved.txt || { cat shown-saved.txt; echo "no count of overwritten files left unsaved"; exit 1; }
"$cli" scan "$names" --types jpg --json --show-overwritten --save shown >shown.json 2>/dev/null
"$cli" scan "$names" --types jpg --json --save-overwritten --save kept >kept.json 2>/dev/null
python3 - <<'PY'
import json, os
named = json.load(open("named.json"))["finds"]
shown = json.load(open("shown.json"))["finds"]
kept = json.load(open("kept.json"))["finds"]
old = "Ferien/Old picture.jpg"
assert old not in {f["path"] for f in named}
by_path = {f["path"]: f for f in shown}
find = by_path[old]
assert find["status"] == "overwritten" and find["type"] == "JPG", find
assert find["saved"] == "not saved" and find["saved_to"] is None, find
assert not os.path.exists(os.path.join("shown", old))
assert not os.path.exists(os.path.join("shown", "Overwritten"))
# Everything else as without the option, carved finds included.
overwritten = {f["path"] for f in shown if f["status"] == "overwritten"}
assert [(f["path"], f["status"]) for f in shown if f["path"] not in overwritten] == \
    [(f["path"], f["status"]) for f in named], "the other finds changed"
carved = lambda finds: sorted((f["byte_offset"], f["size"]) for f in finds if f["status"] == "carved")
assert carved(shown) == carved(named) == carved(kept)
for f in shown:
    if f["path"] not in overwritten:
        assert f["saved"] == "saved", f
kept_old = {f["path"]: f for f in kept}[old]
assert kept_old["saved"] == "saved" and kept_old["saved_to"].replace("\\", "/") == "kept/Overwritten/" + old, kept_old
assert os.path.getsize("kept/Overwritten/" + old) == kept_old["size"]
assert not os.path.exists(os.path.join("kept", old))
PY
echo "overwritten: ok"

# ---- Short names in an OEM code page --------------------------------------------------
# mtools writes a name that fits 8.3 in upper case as a short entry alone, in its code
# page: 850 here, where 0x9D is "Ø" (437: "¥"). "ÅRHUS.JPG" then gets 0x05 as its first
# byte, which stands for 0xE5 (437: "σ", 850: "Õ"). "Øl.jpg" has a long name.
oem=$work/oem.img
mkfs.fat -C -F 16 -S 512 -s 4 "$oem" 32768 >/dev/null
printf 'default_codepage=850\n' >"$work/mtools850"
for name in CAFÉ.JPG ØRE.JPG ÅRHUS.JPG Øl.jpg; do
    MTOOLSRC=$work/mtools850 MTOOLS_SKIP_CHECK=1 mcopy -i "$oem" "$work/fat/pictures/a.jpg" "::/$name"
done
python3 - "$oem" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as image:
    boot = image.read(512)
    sector, reserved, fats = struct.unpack_from("<HxHB", boot, 11)
    root = (reserved + fats * struct.unpack_from("<H", boot, 22)[0]) * sector
    image.seek(root)
    entries = image.read(16 * 32)
    at = entries.index(b"\x8fRHUS   JPG")
    image.seek(root + at)
    image.write(b"\x05")
PY
"$cli" scan "$oem" --types jpg --json --save oem437 >oem437.json 2>/dev/null
"$cli" scan "$oem" --types jpg --json --save oem850 --codepage 850 >oem850.json 2>/dev/null
"$cli" scan "$oem" --types jpg --codepage 850 2>/dev/null | tr -d '\r' >oem850.txt
grep -q '^ØRE.JPG .*, existing$' oem850.txt || { cat oem850.txt; echo "no line for ØRE.JPG"; exit 1; }
if "$cli" scan "$oem" --codepage 1252 >/dev/null 2>&1; then echo "code page 1252 taken"; exit 1; fi
python3 - "$work/fat/pictures/a.jpg" <<'PY'
import hashlib, json, sys
original = hashlib.sha256(open(sys.argv[1], "rb").read()).hexdigest()
for page, names in (("437", {"CAFÉ.JPG", "¥RE.JPG", "σRHUS.JPG", "Øl.jpg"}),
                    ("850", {"CAFÉ.JPG", "ØRE.JPG", "ÕRHUS.JPG", "Øl.jpg"})):
    finds = json.load(open(f"oem{page}.json", encoding="utf-8"))["finds"]
    assert {f["path"] for f in finds} == names, (page, [f["path"] for f in finds])
    for f in finds:
        assert f["saved_to"].replace("\\", "/") == f"oem{page}/" + f["path"], f
        assert hashlib.sha256(open(f"oem{page}/" + f["path"], "rb").read()).hexdigest() == original, f
PY
echo "code pages: ok"
