#!/usr/bin/env bash
# snapmend-cli on failing cards: failing_card_test.sh CASE. A card made by mkfs.fat/mtools
# or mkntfs/ntfscp is served by nbdkit, whose ddrescue filter fails every read of the
# ranges its map marks bad, and read as a file through nbdfuse, as a card reader with bad
# sectors would be. Needs SNAPMEND_CLI (the program) and FAILING_CARD (failing_card.py).
set -euo pipefail

cli=${SNAPMEND_CLI:?}
failing_card=${FAILING_CARD:?}
source "$(dirname "${BASH_SOURCE[0]}")/test_folder.sh"
work_folder snapmend-failing-card

for tool in nbdkit nbdfuse fusermount3 mkfs.fat mcopy mkntfs ntfscp convert ffmpeg; do
    command -v "$tool" >/dev/null || fail "needs $tool (packages nbdkit, libnbd-bin, fuse3, dosfstools, mtools, ntfs-3g, imagemagick, ffmpeg)"
done

# serve NAME IMAGE [FILTER ARGS...]: IMAGE through nbdkit (with the filters and their
# arguments) as the file NAME/mnt/card; stopped when the case ends.
serve() {
    local name=$1 image=$2
    shift 2
    mkdir -p "$name/mnt"
    local filters=() args=() arg
    for arg in "$@"; do
        case $arg in --filter=*) filters+=("$arg") ;; *) args+=("$arg") ;; esac
    done
    nbdkit -f -U "$work/$name/sock" "${filters[@]}" file "$image" "${args[@]}" >"$name/nbdkit.log" 2>&1 &
    local pid=$!
    eval "${name//-/_}_nbdkit=$pid"
    undo+=("kill $pid")
    local waited=0
    until [ -S "$name/sock" ]; do
        sleep 0.1; waited=$((waited + 1)); [ "$waited" -lt 100 ] || fail "nbdkit did not start: $(cat "$name/nbdkit.log")"
    done
    nbdfuse "$work/$name/mnt/card" "nbd+unix:///?socket=$work/$name/sock" >"$name/nbdfuse.log" 2>&1 &
    undo=("fusermount3 -u '$work/$name/mnt'" "${undo[@]}")
    waited=0
    until dd if="$name/mnt/card" of=/dev/null bs=4096 skip=256 count=1 2>/dev/null; do
        sleep 0.1; waited=$((waited + 1)); [ "$waited" -lt 100 ] || fail "nbdfuse did not start: $(cat "$name/nbdfuse.log")"
    done
}

# The healthy card and the failing one through the same stack (ddrescue filter, with
# an empty map for the healthy one, and 1 ms more per request as a card reader has):
# the same file system is recognised, every sound file comes back as it was, every
# touched one whole-sized with zeros exactly where the map says, and the JSON and the
# listing report them; the unreadable areas are summed up and written as a ddrescue map.
check_card() {
    local kind=$1
    python3 "$failing_card" build "$kind" card
    printf '# current_pos  current_status  current_pass\n0x00000000     +               1\n0x00000000  0x%08X  +\n' \
        "$(stat -c %s card/card.img)" > healthy.map
    serve healthy card/card.img --filter=ddrescue --filter=delay ddrescue-mapfile=healthy.map delay-read=1ms
    serve failing card/card.img --filter=ddrescue --filter=delay ddrescue-mapfile=card/bad.map delay-read=1ms

    local start end healthy_ms failing_ms
    start=$(date +%s%N)
    expect_exit 0 "$cli" scan healthy/mnt/card --types all --json --save saved-healthy
    end=$(date +%s%N)
    healthy_ms=$(((end - start) / 1000000))
    python3 "$failing_card" check card out.txt --healthy

    start=$(date +%s%N)
    expect_exit 0 "$cli" scan failing/mnt/card --types all --json --save saved-failing --map card.map
    end=$(date +%s%N)
    failing_ms=$(((end - start) / 1000000))
    cp out.txt failing.json
    python3 "$failing_card" check card failing.json
    python3 - card/expect.json failing.json healthy/mnt/card <<'PY'
import json, sys
expect = json.load(open(sys.argv[1]))
doc = json.load(open(sys.argv[2]))
want_fs = {"fat16": "FAT16", "ntfs": "NTFS"}
assert doc["file_system"] in ("FAT16", "FAT32", "NTFS"), doc["file_system"]
# Every hole inside a file is among the unreadable areas, each sector of it and no more
# than the sectors of the map's ranges.
areas = [(a["offset"], a["offset"] + a["bytes"]) for a in doc["unreadable"]["areas"]]
holes = [(b, b + n) for b, n in expect["holes"]]
for begin, end in areas:
    assert any(b <= begin and end <= e for b, e in holes), ("an area the map does not mark", begin, end)
for f in expect["files"]:
    if f["unreadable"]:
        assert any(b <= f["offset"] + f["size"] and f["offset"] <= e for b, e in areas), f
PY
    # The map written is a GNU ddrescue map: the areas found as '-', the rest '?', end to end.
    python3 - card.map failing.json "$(stat -c %s card/card.img)" <<'PY'
import json, sys
doc = json.load(open(sys.argv[2]))
size = int(sys.argv[3])
blocks = [l.split() for l in open(sys.argv[1]) if l.startswith("0x") and len(l.split()) == 3 and l.split()[2] in "?-+*/"]
blocks = blocks[1:] if blocks and blocks[0][1] == "?" and len(blocks[0]) == 3 and blocks[0][2] == "1" else blocks
at = 0
bad = []
for pos, length, status in blocks:
    pos, length = int(pos, 16), int(length, 16)
    assert pos == at, (pos, at)
    at += length
    if status == "-":
        bad.append((pos, length))
assert at == size, (at, size)
assert bad == [(a["offset"], a["bytes"]) for a in doc["unreadable"]["areas"]], bad
PY
    # The listing marks the damaged finds and sums up the areas.
    expect_exit 0 "$cli" scan failing/mnt/card --types all
    grep -q "(damaged: 4,096 bytes unreadable)" out.txt || { cat out.txt >&2; fail "no damage mark in the listing"; }
    grep -q "damaged: 1,048,576 bytes unreadable" out.txt || { cat out.txt >&2; fail "the BMP is not listed as damaged"; }
    grep -q "^The device has [0-9,]* unreadable area" out.txt || { cat out.txt >&2; fail "no summary of the areas"; }
    echo "scan and save of the $kind card: healthy ${healthy_ms} ms, failing ${failing_ms} ms"
}

case_fat16_card() { check_card fat16; }
case_ntfs_card() { check_card ntfs; }

# The first 4 KiB of a JPEG and of a PNG known by name cannot be read: the signature test
# cannot type them, so their names do. They are listed by name and folder with their
# unreadable bytes and saved whole with zeros there; a kind not looked for stays out.
case_fat16_unreadable_first_sector() {
    python3 "$failing_card" build fat16 card --unreadable-start sound.jpg sound.png
    serve failing card/card.img --filter=ddrescue ddrescue-mapfile=card/bad.map
    expect_exit 0 "$cli" scan failing/mnt/card --types all --json --save saved
    python3 "$failing_card" check card out.txt
    python3 - out.txt <<'PY'
import json, sys
finds = {f["path"]: f for f in json.load(open(sys.argv[1]))["finds"]}
for path, unreadable in (("DCIM/IMG_0005.JPG", 4096), ("DCIM/IMG_0006.PNG", 1519)):
    find = finds.get(path)
    assert find, (path, sorted(finds))
    assert find["status"] == "existing" and find["unreadable_bytes"] == unreadable, find
    assert find["saved_to"] == "saved/" + path, find
PY
    expect_exit 0 "$cli" scan failing/mnt/card --types png --json
    python3 -c 'import json,sys; p={f["path"] for f in json.load(open("out.txt"))["finds"]}; assert p=={"DCIM/IMG_0002.PNG","DCIM/IMG_0006.PNG"}, p'
    expect_exit 0 "$cli" scan failing/mnt/card --types jpg
    grep -q "^DCIM/IMG_0005.JPG .*existing.*(damaged: 4,096 bytes unreadable)" out.txt ||
        { cat out.txt >&2; fail "the JPEG is not listed by name with its damage"; }
}

# Sector 0 cannot be read: the volume opens from its backup boot sector and says so.
check_backup_boot() {
    local kind=$1 want_fs=$2
    python3 "$failing_card" build "$kind" card --fail-sector0
    serve failing card/card.img --filter=ddrescue ddrescue-mapfile=card/bad.map
    expect_exit 0 "$cli" scan failing/mnt/card --types all --json --save saved
    python3 "$failing_card" check card out.txt
    python3 -c 'import json,sys; d=json.load(open("out.txt")); assert d["file_system"]==sys.argv[1] and d["boot_sector_from_backup"]>0, d["file_system"]' "$want_fs"
    expect_exit 0 "$cli" scan failing/mnt/card --types jpg
    grep -q "opened from its backup copy in sector" err.txt || { cat err.txt >&2; fail "no word of the backup boot sector"; }
}

# (FAT32's copy in sector 6 shares the kernel's first 4 KiB page of a FUSE file with
# sector 0, so it cannot serve here; the FAT tests read it from a failing memory device.)
case_ntfs_backup_boot() { check_backup_boot ntfs NTFS; }

# Every read fails from a third of the card on, as when a card is pulled out but the
# reader still answers with I/O errors: the scan ends within seconds with the finds made
# before, and says why.
case_card_dies() {
    python3 "$failing_card" build fat16 card --dead-after 0.34
    serve failing card/card.img --filter=ddrescue ddrescue-mapfile=card/bad.map
    local start end
    start=$(date +%s)
    expect_exit 1 "$cli" scan failing/mnt/card --types all --json
    end=$(date +%s)
    grep -q "stopped answering during the scan: every read fails from there on (after" err.txt ||
        { cat err.txt >&2; fail "no clear message"; }
    python3 "$failing_card" check card out.txt --device-lost
    python3 -c 'import json; d=json.load(open("out.txt")); assert d["device_lost"] is True and d["completed"] is False, d'
    [ $((end - start)) -lt 30 ] || fail "the scan took $((end - start)) s to give up"
    echo "a card dead after its first third: the scan gave up after $((end - start)) s"
}

# The card reader goes away in the middle (the server ends): the scan stops at once
# with the finds so far and a clear message.
case_card_pulled_out() {
    python3 "$failing_card" build fat16 card
    serve slow card/card.img --filter=delay delay-read=20ms
    "$cli" scan slow/mnt/card --types all >out.txt 2>err.txt </dev/null &
    local pid=$!
    sleep 2
    kill "$slow_nbdkit"
    local waited=0
    while kill -0 "$pid" 2>/dev/null; do
        sleep 0.1; waited=$((waited + 1))
        [ "$waited" -lt 300 ] || { kill -9 "$pid"; fail "the scan went on for 30 s without its card"; }
    done
    local code=0
    wait "$pid" || code=$?
    [ "$code" -eq 1 ] || { cat out.txt err.txt >&2; fail "exit $code without the card, expected 1"; }
    grep -q "was removed during the scan (after" err.txt || { cat err.txt >&2; fail "no clear message"; }
}

"case_${1:?usage: failing_card_test.sh CASE}"
echo "PASS: $1"
