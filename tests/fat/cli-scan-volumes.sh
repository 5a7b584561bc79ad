#!/bin/bash
# snapmend-cli end to end on a FAT32 and an NTFS image made by the real tools: every
# picture, live or deleted, is found and saved byte for byte (SHA-256 of the saved set
# equals that of the originals), and each volume driver refuses the other's image. On a
# FAT image with folders and long names, the files come back by name: listed with path
# and status, in JSON with times and extents, saved in their folders, filtered by
# --deleted-only, and left to carving alone with --no-names.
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
