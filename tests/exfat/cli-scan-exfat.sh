#!/bin/bash
# snapmend-cli end to end on an exFAT card made by mkfs.exfat and written through
# exfat-fuse: every file whose entry and clusters survive, live, fragmented or deleted,
# is saved under its own folder and name with the SHA-256 of its original; a deleted file
# whose clusters were taken again is not saved under its name; a card whose boot checksum
# fails is carved raw by --as auto, with the reason on stderr, and refused by --as exfat.
set -euo pipefail

cli=${1:?usage: cli-scan-exfat.sh SNAPMEND_CLI}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$here/make-exfat-images.sh" "$work/card" >/dev/null
card=$work/card/card.img
fail() { echo "$*"; exit 1; }

saved=$work/saved
"$cli" scan "$card" --types jpg,mp4 --save "$saved" --json >"$work/scan.json" 2>"$work/scan.err" ||
    { cat "$work/scan.err"; fail "scan failed"; }
python3 - "$work/scan.json" "$work/card" "$saved" <<'PY' || fail "unexpected JSON or saved files"
import hashlib, json, os, sys
doc, card, saved = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3]
digest = lambda path: hashlib.sha256(open(path, "rb").read()).hexdigest()
assert doc["file_system"] == "exFAT", doc["file_system"]
by_path = {f["path"]: f for f in doc["finds"]}
for line in open(os.path.join(card, "manifest"), encoding="utf-8"):
    state, path = line.rstrip("\n").split("\t")
    if state == "overwritten":
        assert path not in by_path, path
        assert not os.path.exists(os.path.join(saved, path)), path
        continue
    find = by_path[path]
    assert find["status"] == ("existing" if state == "live" else "deleted"), find
    assert find["times"]["modified"], find
    assert find["saved"] == "saved", find
    assert digest(os.path.join(saved, path)) == digest(os.path.join(card, "files", path)), path
fragmented = open(os.path.join(card, "fragmented")).read().strip()
assert len(by_path[fragmented]["extents"]) > 1, by_path[fragmented]
for find in doc["finds"]:
    if find["status"] == "carved":
        assert find["path"].startswith("LostFiles/"), find
PY

# A damaged boot region: auto carves the whole image and says why; exfat refuses it.
damaged=$work/damaged.img
python3 -c "
import sys
data = bytearray(open(sys.argv[1], 'rb').read(8 << 20))
data[300] ^= 0xFF   # a byte of the boot code: the checksum sector no longer matches
open(sys.argv[2], 'wb').write(data)" "$card" "$damaged"
"$cli" scan "$damaged" --types jpg >"$work/auto.out" 2>"$work/auto.err" || { cat "$work/auto.err"; fail "auto failed"; }
grep -q "checksum" "$work/auto.err" || { cat "$work/auto.err"; fail "no reason for carving raw"; }
grep -q "VIRTUAL FS" "$work/auto.err" || { cat "$work/auto.err"; fail "not carved raw"; }
if "$cli" scan "$damaged" --as exfat 2>"$work/exfat.err" >/dev/null; then fail "--as exfat took a damaged card"; fi
grep -q "checksum" "$work/exfat.err" || { cat "$work/exfat.err"; fail "no reason for the refusal"; }
echo ok
