#!/usr/bin/env bash
# End-to-end tests of snapmend-cli: cli_test.sh CASE. Each case builds its own image of
# pictures with known contents and checks what the tool lists, saves and exits with.
# Needs SNAPMEND_CLI (the program) and CARD_IMAGE (scripts/lib/card_image.py).
set -euo pipefail

cli=${SNAPMEND_CLI:?}
source "$(dirname "$0")/slow-card.sh"
card_image=${CARD_IMAGE:?}
tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/test_folder.sh"
work_folder snapmend-cli-test

# A raw image with one picture of each kind the wizard offers first, at sector boundaries.
make_card() {
    python3 "$card_image" pictures pics jpg png gif bmp psd tga jpg-progressive --image card.img --size-kb 2048
}

manifest_digests() { awk '!/^#/ {print $3}' "$1"; }

# The saved files, in the order of their numbers, must be the originals byte for byte.
check_saved_against() {
    local folder=$1 manifest=$2 n=0
    while read -r offset size digest name; do
        [ "${offset#\#}" = "$offset" ] || continue
        n=$((n + 1))
        local ext=${name##*.}
        local saved="$folder/IMAGE_$n.${ext^^}"
        [ -f "$saved" ] || fail "missing $saved (for $name)"
        local got
        got=$(sha256sum "$saved" | cut -d' ' -f1)
        [ "$got" = "$digest" ] || fail "$saved differs from $name"
    done < "$manifest"
    [ "$(find "$folder" -type f | wc -l)" -eq "$n" ] || fail "$folder holds other files than the $n finds"
}

# interrupt_when TEST WHAT ARGS...: runs the tool with ARGS in the background, presses
# Ctrl-C as soon as TEST holds (WHAT says what it waits for) and expects exit 130.
interrupt_when() {
    local condition=$1 what=$2
    shift 2
    "$cli" "$@" >out.txt 2>err.txt &
    local pid=$! waited=0
    until eval "$condition"; do
        sleep 0.05
        waited=$((waited + 1))
        [ "$waited" -lt 1200 ] || { kill -9 "$pid"; fail "no $what after 60 s"; }
        kill -0 "$pid" 2>/dev/null || { cat out.txt err.txt >&2; fail "the tool ended before $what"; }
    done
    kill -INT "$pid"
    local code=0
    wait "$pid" || code=$?
    [ "$code" -eq 130 ] || { cat out.txt err.txt >&2; fail "exit $code after Ctrl-C, expected 130"; }
}

case_end_to_end() {
    make_card
    local before
    before=$(sha256sum card.img)
    expect_exit 0 "$cli" scan card.img --types all --save saved
    check_saved_against saved card.img.manifest
    # One line per find: name, type, size, byte offset, in the order of the card.
    local n=0
    while read -r offset size digest name; do
        [ "${offset#\#}" = "$offset" ] || continue
        n=$((n + 1))
        local ext=${name##*.}
        grep -Eq "^IMAGE_$n\.${ext^^} +${ext^^} +$size bytes .* at byte $offset\$" out.txt ||
            { cat out.txt >&2; fail "no line for IMAGE_$n ($name, $size bytes at $offset)"; }
    done < card.img.manifest
    grep -q "^$n files found" out.txt || fail "no summary line"
    grep -q "^$n files saved to saved" out.txt || fail "no save summary"
    # The source is only read, and nothing lands outside the save folder.
    [ "$(sha256sum card.img)" = "$before" ] || fail "the image was changed"
    [ "$(ls | sort | tr '\n' ' ')" = "card.img card.img.manifest err.txt out.txt pics saved " ] ||
        fail "unexpected files: $(ls)"
}

case_json_output() {
    make_card
    expect_exit 0 "$cli" scan card.img --types all --json
    python3 - card.img.manifest out.txt <<'PY'
import json, sys
rows = [line.split() for line in open(sys.argv[1]) if not line.startswith("#")]
doc = json.load(open(sys.argv[2]))
assert doc["source"] == "card.img", doc["source"]
assert doc["file_system"] == "VIRTUAL FS", doc["file_system"]
assert doc["unit_size"] == 512 and doc["first_unit"] == 2, doc
assert doc["last_unit"] == doc["unit_count"] - 1, doc
assert doc["completed"] is True and doc["interrupted"] is False
finds = doc["finds"]
assert len(finds) == len(rows), (len(finds), len(rows))
for n, (find, (offset, size, digest, name)) in enumerate(zip(finds, rows), 1):
    ext = name.rsplit(".", 1)[1].upper()
    assert find["name"] == f"IMAGE_{n}.{ext}", find
    assert find["type"] == ext, find
    assert find["size"] == int(size), find
    assert find["byte_offset"] == int(offset), find
    assert find["first_unit"] == int(offset) // 512, find
    assert "saved" not in find
PY
    # Progress goes to stderr only; stdout is the document alone.
    [ "$(head -c1 out.txt)" = "{" ] || fail "stdout does not start with the JSON document"
}

case_type_selection() {
    make_card
    # The default is JPEG alone, as on the wizard's type page.
    expect_exit 0 "$cli" scan card.img
    [ "$(grep -c '^IMAGE_' out.txt)" -eq 2 ] || fail "default scan should find the 2 JPEGs"
    ! grep -q '^IMAGE_.* \(PNG\|GIF\|BMP\|PSD\|TGA\) ' out.txt || fail "default scan found more than JPEG"
    expect_exit 0 "$cli" scan card.img --types "PNG, gif"
    [ "$(grep -c '^IMAGE_' out.txt)" -eq 2 ] || fail "--types PNG,gif should find 2 files"
    grep -q '^IMAGE_1.PNG ' out.txt && grep -q '^IMAGE_2.GIF ' out.txt || fail "PNG and GIF expected"
    expect_exit 0 "$cli" scan card.img --types bmp,psd,tga --json
    python3 -c 'import json,sys; t=[f["type"] for f in json.load(open("out.txt"))["finds"]]; assert t==["BMP","PSD","TGA"], t'
}

case_errors() {
    make_card
    : > not-a-folder
    # code | what must be in the one-line error | command
    while IFS='|' read -r code text args; do
        [ -n "$code" ] || continue
        # shellcheck disable=SC2086
        expect_exit "$code" "$cli" $args
        [ -z "$text" ] || grep -qi -- "$text" err.txt || { cat err.txt >&2; fail "'$args': no '$text' in the error"; }
        [ ! -s out.txt ] || [ "$code" -eq 0 ] || { cat out.txt >&2; fail "'$args' printed to stdout"; }
    done <<'TABLE'
1|no such file|scan missing.img
1|no such file|scan /dev/does-not-exist --as raw
2|unknown file type 'jpeg2'|scan card.img --types jpg,jpeg2
2|empty file type|scan card.img --types jpg,,png
1|not a FAT volume|scan card.img --as fat
1|not an\? NTFS volume|scan card.img --as ntfs
2|--as|scan card.img --as ext4
2|--overwrite|scan card.img --overwrite sometimes
2||scan
2||frobnicate
2||scan card.img --bogus
1|not-a-folder|scan card.img --save not-a-folder
1|not-a-folder/sub|scan card.img --save not-a-folder/sub
1|a folder, not a device|scan pics
TABLE
    # Errors are one line each.
    expect_exit 1 "$cli" scan missing.img
    [ "$(wc -l < err.txt)" -eq 1 ] || fail "error is not one line: $(cat err.txt)"

    # Reading without permission: as root only by dropping to an unprivileged user.
    if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
        chmod 600 card.img
        chmod 755 "$work"
        local code=0
        setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" scan "$work/card.img" >out.txt 2>err.txt || code=$?
        [ "$code" -eq 1 ] || fail "unreadable image: exit $code"
        grep -qi "permission denied" err.txt || { cat err.txt >&2; fail "no permission message"; }
        code=0
        mkdir read-only && chmod 555 read-only
        setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" scan "$work/pics/01.jpg" --save read-only \
            >out.txt 2>err.txt || code=$?
        [ "$code" -eq 1 ] || fail "unwritable save folder: exit $code"
        grep -q "save folder 'read-only' is not writable" err.txt || { cat err.txt >&2; fail "no save folder message"; }
    fi
    # Help and version go to stdout with exit 0.
    expect_exit 0 "$cli" --version
    grep -qx "snapmend-cli 1.860" out.txt || fail "version text: $(cat out.txt)"
    expect_exit 0 "$cli" scan --help
    grep -q -- "--overwrite" out.txt || fail "scan --help lacks --overwrite"
}

case_overwrite_policies() {
    make_card
    expect_exit 0 "$cli" scan card.img --types all --save saved
    local first=saved/IMAGE_1.JPG second=saved/IMAGE_2.PNG
    echo changed > "$first"
    echo changed > "$second"

    # skip: existing files stay as they are.
    expect_exit 0 "$cli" scan card.img --types all --save saved --overwrite skip
    [ "$(cat "$first")" = changed ] && [ "$(cat "$second")" = changed ] || fail "skip replaced a file"
    grep -q "7 skipped" out.txt || { cat out.txt >&2; fail "skip summary"; }

    # ask, answered No for the first and Yes to All for the second: one more question
    # would find no answer (end of input means No), so all later files must be replaced.
    local code=0
    printf 'n\na\n' | "$cli" scan card.img --types all --save saved >out.txt 2>err.txt || code=$?
    [ "$code" -eq 0 ] || fail "ask: exit $code"
    [ "$(grep -o "already contains a file called" err.txt | wc -l)" -eq 2 ] || { cat err.txt >&2; fail "ask: 2 questions expected"; }
    [ "$(cat "$first")" = changed ] || fail "answer No replaced the file"
    cmp -s "$second" pics/02.png || fail "Yes to All did not replace the file"

    # replace: everything is written again.
    expect_exit 0 "$cli" scan card.img --types all --save saved --overwrite replace
    check_saved_against saved card.img.manifest

    # ask with nobody at the terminal keeps the existing files.
    echo changed > "$first"
    expect_exit 0 "$cli" scan card.img --types all --save saved
    [ "$(cat "$first")" = changed ] || fail "ask without an answer replaced the file"
}

case_interrupt() {
    make_card
    # A large sparse image: the pictures first, then gigabytes of nothing to sweep.
    truncate -s 24G big.img
    dd if=card.img of=big.img conv=notrunc status=none
    # Ctrl-C once the pictures at the start have been listed.
    interrupt_when '[ "$(grep -c "^IMAGE_" out.txt || true)" -ge 7 ]' "the finds" \
        scan big.img --types all --save saved --overwrite replace
    grep -q "interrupted after" err.txt || fail "no interruption note"
    grep -q "^7 files found" out.txt || { cat out.txt >&2; fail "finds so far not summarised"; }
    check_saved_against saved card.img.manifest
}

# save_over_size_limit KIB FILE IMAGE: saves every find of IMAGE into "saved" under a
# file-size limit of KIB KiB, which stops the write of FILE as a full disk would; expects
# exit 1 and the one-line write error for FILE.
save_over_size_limit() {
    local code=0
    (trap '' XFSZ; ulimit -f "$1"; exec "$cli" scan "$3" --types all --save saved) >out.txt 2>err.txt || code=$?
    [ "$code" -eq 1 ] || { cat out.txt err.txt >&2; fail "exit $code after a failed write, expected 1"; }
    grep -qx "snapmend-cli: error: cannot write $2: File too large" err.txt ||
        { cat err.txt >&2; fail "no one-line write error"; }
}

case_write_failure() {
    make_card
    # A file-size limit makes the second find's write fail part way, as a full disk would.
    save_over_size_limit 20 saved/IMAGE_2.PNG card.img
    grep -q "^1 file saved to saved, 1 failed, 5 not saved" out.txt || { cat out.txt >&2; fail "save summary"; }
    cmp -s saved/IMAGE_1.JPG pics/01.jpg || fail "the first find was not saved whole"
    # Nothing of the failed find is left: not under its name, not as a .part file.
    [ "$(ls -A saved)" = "IMAGE_1.JPG" ] || fail "left in the save folder: $(ls -A saved)"
}

# The saved IMAGE_N matches row N of the manifest.
saved_matches() {
    local folder=$1 n=$2 row
    row=$(awk '!/^#/' card.img.manifest | sed -n "${n}p")
    local digest name
    digest=$(echo "$row" | awk '{print $3}')
    name=$(echo "$row" | awk '{print $4}')
    local ext=${name##*.}
    [ "$(sha256sum "$folder/IMAGE_$n.${ext^^}" | cut -d' ' -f1)" = "$digest" ]
}

# What the outside folder holds, links and kinds included, without following anything.
outside_state() {
    (cd outside && find . -printf '%p %y %l\n' | sort && sha256sum victim inner/kept)
}

case_links_in_the_way() {
    make_card
    mkdir -p saved outside/inner
    echo victim > outside/victim
    echo kept > outside/inner/kept
    # name | what holds it in the save folder | how the error calls it
    local table="IMAGE_1.JPG|ln -s ../outside/victim|a symbolic link
IMAGE_2.PNG|ln -s ../outside/missing|a symbolic link
IMAGE_3.GIF|ln -s ../outside/inner|a symbolic link
IMAGE_4.BMP|mkdir|a folder
IMAGE_5.PSD|mkfifo|a named pipe (FIFO)"
    local name make kind
    while IFS='|' read -r name make kind; do
        $make "saved/$name"
    done <<< "$table"
    local before
    before=$(outside_state)

    # policy | summary
    local policy summary
    while IFS='|' read -r policy summary; do
        expect_exit 1 "$cli" scan card.img --types all --save saved --overwrite "$policy"
        grep -qx "$summary" out.txt || { cat out.txt >&2; fail "$policy: summary"; }
        while IFS='|' read -r name make kind; do
            grep -qxF "snapmend-cli: error: cannot save $name: This folder already contains $kind called '$name', not a file. It was left as it is, and the find was not saved." err.txt ||
                { cat err.txt >&2; fail "$policy: no message for $name"; }
        done <<< "$table"
        ! grep -q "already contains a file called 'IMAGE_[1-5]\." err.txt ||
            fail "$policy: asked about a name that is not a file"
        [ "$(outside_state)" = "$before" ] || fail "$policy: something outside the save folder changed"
        [ -L saved/IMAGE_1.JPG ] && [ -L saved/IMAGE_2.PNG ] && [ -L saved/IMAGE_3.GIF ] && [ -d saved/IMAGE_4.BMP ] &&
            [ -p saved/IMAGE_5.PSD ] || fail "$policy: an entry in the way was changed"
        [ "$(readlink saved/IMAGE_1.JPG)" = ../outside/victim ] || fail "$policy: the link was replaced"
        [ -z "$(find saved -name '*.part')" ] || fail "$policy: .part files left"
        saved_matches saved 6 && saved_matches saved 7 || fail "$policy: the other finds were not saved whole"
    done <<'TABLE'
replace|2 files saved to saved, 5 skipped (a link, folder or special file has the name)
ask|0 files saved to saved, 2 skipped (already there), 5 skipped (a link, folder or special file has the name)
skip|0 files saved to saved, 2 skipped (already there), 5 skipped (a link, folder or special file has the name)
TABLE

    expect_exit 1 "$cli" scan card.img --types all --save saved --overwrite replace --json
    python3 - out.txt <<'PY'
import json, sys
finds = json.load(open(sys.argv[1]))["finds"]
assert [f["saved"] for f in finds] == ["not a file"] * 5 + ["saved"] * 2, [f["saved"] for f in finds]
PY
}

case_full_destination() {
    [ "$(id -u)" -eq 0 ] || fail "mounting a small tmpfs needs root"
    # 400 x 300 BMPs take 352 KiB each: the third one does not fit into 1 MiB.
    python3 "$card_image" pictures pics jpg bmp bmp bmp png --width 400 --height 300 --image card.img
    mkdir saved
    mount -t tmpfs -o size=1m,mode=0755 tmpfs saved || fail "cannot mount a tmpfs"
    undo+=('umount -l "$work/saved"')
    expect_exit 1 "$cli" scan card.img --types all --save saved
    grep -qx "snapmend-cli: error: cannot write saved/IMAGE_4.BMP: No space left on device" err.txt ||
        { cat err.txt >&2; fail "no one-line error for the full folder"; }
    grep -qx "3 files saved to saved, 1 failed, 1 not saved (the folder stopped taking files)" out.txt ||
        { cat out.txt >&2; fail "save summary"; }
    # Only complete files, under their names; no .part.
    [ "$(ls -A saved | tr '\n' ' ')" = "IMAGE_1.JPG IMAGE_2.BMP IMAGE_3.BMP " ] || fail "in the folder: $(ls -A saved)"
    saved_matches saved 1 && saved_matches saved 2 && saved_matches saved 3 || fail "a saved file is not complete"

    # With room again, the same command keeps what is there (all of it complete) and
    # saves the rest.
    mount -o remount,size=8m saved
    expect_exit 0 "$cli" scan card.img --types all --save saved
    grep -qx "2 files saved to saved, 3 skipped (already there)" out.txt || { cat out.txt >&2; fail "rerun summary"; }
    check_saved_against saved card.img.manifest
}

case_save_interrupt() {
    # One large BMP on an otherwise empty card, read through a slow card reader.
    start_slow_card

    # Ctrl-C while the file is being written.
    interrupt_when '[ -e saved/IMAGE_1.BMP.part ]' "a save in progress" scan mnt/card --types bmp --save saved
    grep -qx "0 files saved to saved, 1 not saved (stopped)" out.txt || { cat out.txt >&2; fail "save summary"; }
    [ -z "$(ls -A saved)" ] || fail "left in the save folder after the stop: $(ls -A saved)"

    # The same command again saves the whole file.
    expect_exit 0 "$cli" scan mnt/card --types bmp --save saved
    grep -qx "1 file saved to saved" out.txt || { cat out.txt >&2; fail "rerun summary"; }
    cmp -s saved/IMAGE_1.BMP big.bmp || fail "the rerun did not save the file whole"
}

case_fat_volume() {
    # A FAT16 card: pictures copied with mtools, every other one deleted again. The live
    # and the deleted ones are found alike (by name, in their folder).
    python3 "$card_image" pictures pics jpg png jpg gif jpg bmp --width 200 --height 150
    mkfs.fat -C -F 16 -S 512 -s 4 -n CARD fat.img 16384 >/dev/null
    export MTOOLS_SKIP_CHECK=1
    mmd -i fat.img ::/DCIM
    local n=0 f
    for f in pics/*; do
        n=$((n + 1))
        mcopy -i fat.img "$f" "::/DCIM/IMG_000$n.${f##*.}"
    done
    mdel -i fat.img ::/DCIM/IMG_0002.png ::/DCIM/IMG_0004.gif ::/DCIM/IMG_0006.bmp
    expect_exit 0 "$cli" scan fat.img --types all --json --save saved
    python3 - out.txt <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["file_system"].startswith("FAT"), doc["file_system"]
assert len(doc["finds"]) == 6, [f["name"] for f in doc["finds"]]
with open("fat.img", "rb") as image:
    for find in doc["finds"]:
        image.seek(find["byte_offset"])
        head = image.read(16)
        saved = open(find["saved_to"], "rb").read(16)
        assert head == saved, (find, head, saved)
PY
    (cd pics && sha256sum -- * | cut -d' ' -f1 | sort) > want.txt
    (cd saved && find . -type f -exec sha256sum -- {} + | cut -d' ' -f1 | sort) > got.txt
    diff want.txt got.txt || fail "saved files differ from the pictures"
    # --as auto reads the boot sector and picks the FAT driver.
    expect_exit 0 "$cli" scan fat.img --types all --json
    python3 -c 'import json; d=json.load(open("out.txt")); assert d["file_system"].startswith("FAT") and len(d["finds"])==6, d'
}

case_failed_save_leaves_no_empty_folder() {
    # A FAT card whose second find (in the card's order) lies two folders deep and is too
    # large for a file-size limit: its write fails, and the folders made for it go again.
    # The first find's folders, and a folder that was in the save folder before, stay.
    python3 "$card_image" pictures pics jpg bmp --width 400 --height 300
    mkfs.fat -C -F 16 -S 512 -s 4 -n CARD fat.img 16384 >/dev/null
    export MTOOLS_SKIP_CHECK=1
    mmd -i fat.img ::/VIDEO ::/VIDEO/CLIPS ::/DCIM ::/DCIM/100CANON
    mcopy -i fat.img pics/01.jpg ::/DCIM/100CANON/IMG_0001.JPG
    mcopy -i fat.img pics/02.bmp ::/VIDEO/CLIPS/BIG.BMP
    [ "$(stat -c %s pics/01.jpg)" -lt 100000 ] || fail "the first picture is too large for the limit"
    mkdir -p saved/KEEP
    save_over_size_limit 100 saved/VIDEO/CLIPS/BIG.BMP fat.img
    grep -qx "1 file saved to saved, 1 failed" out.txt || { cat out.txt >&2; fail "save summary"; }
    cmp -s saved/DCIM/100CANON/IMG_0001.JPG pics/01.jpg || fail "the first picture was not saved whole"
    local left
    left=$(cd saved && find . -mindepth 1 | sort | tr '\n' ' ')
    [ "$left" = "./DCIM ./DCIM/100CANON ./DCIM/100CANON/IMG_0001.JPG ./KEEP " ] || fail "in the save folder: $left"
}

case_ntfs_compressed() {
    # An NTFS volume written through ntfs-3g (FUSE, as root) with a folder marked compressed:
    # its files, live and deleted, are listed at their paths with their units as stored and
    # the method, and saved decompressed, byte for byte.
    bash "$tests/ntfs/make-mft-volume.sh" volume >volume.log 2>&1 ||
        { cat volume.log >&2; fail "could not build the NTFS volume"; }
    expect_exit 0 "$cli" scan volume/named.img --types all --json --save saved
    python3 - out.txt volume/expected.tsv <<'PY'
import hashlib, json, sys
doc = json.load(open(sys.argv[1]))
assert doc["file_system"] == "NTFS", doc["file_system"]
finds = {f["path"]: f for f in doc["finds"]}
checked = 0
for line in open(sys.argv[2]):
    state, digest, path = line.rstrip("\n").split("\t")
    if not path.startswith("Compressed/"):
        continue
    path = "DeletedFiles/" + path if state == "deleted" else path
    assert path in finds, (path, sorted(finds))
    find = finds[path]
    assert find["status"] == ("deleted" if state == "deleted" else "existing"), find
    assert find["compression"] == {"method": "lznt1", "unit_bytes": 65536}, find
    units = (find["size"] + 65535) // 65536
    assert sum(e["length"] for e in find["extents"]) == units * 65536, find
    saved = open(find["saved_to"], "rb").read()
    assert len(saved) == find["size"] and hashlib.sha256(saved).hexdigest() == digest, path
    checked += 1
assert checked == 4, checked
plain = [f for f in doc["finds"] if not f["path"].startswith(("Compressed/", "DeletedFiles/Compressed/"))]
assert plain and all(f["compression"] is None for f in plain), plain
PY
    # The text listing names them with their folders.
    expect_exit 0 "$cli" scan volume/named.img --types all
    grep -q '^Compressed/holes.bmp .*, existing$' out.txt || { cat out.txt >&2; fail "no line for Compressed/holes.bmp"; }
    grep -q '^DeletedFiles/Compressed/gone.jpg .*, deleted$' out.txt || { cat out.txt >&2; fail "no line for the deleted one"; }
}

"case_${1:?usage: cli_test.sh CASE}"
echo "PASS: $1"
