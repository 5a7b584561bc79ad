#!/usr/bin/env bash
# snapmend-cli.exe under Wine against the Linux build's snapmend-cli: wine-cli-test.sh CASE
#   fat, ntfs, raw     both scan the same image with --save: the saved files must be the
#                      same bytes (SHA-256) and the originals, the JSON the same apart
#                      from the paths of this machine and the time the scan took
#   fat_names, ntfs_names, exfat
#                      the same on a FAT card with folders, long and deleted names, an
#                      NTFS volume written through ntfs-3g and an exFAT card written
#                      through exfat-fuse, with fragmented, deleted and non-ASCII names:
#                      the files known by name come back in the card's folders under
#                      their names, identically
#   drive_letter       a FAT image behind a drive letter of the Wine prefix, scanned as
#                      "S:" and as "\\.\S:": the volume's device path and the same finds
#   safe_saving        overwrite policies, a folder in the way, names outside the ANSI
#                      code page, no ".part" left behind
#   errors             one-line reasons and exit codes
#   interrupt          Ctrl-C (Wine turns SIGINT into the console's Ctrl-C): during the
#                      scan the finds so far are saved; during the save the file being
#                      written goes
# Needs SNAPMEND_WINDOWS_CLI, SNAPMEND_LINUX_CLI, SNAPMEND_WINE_PREFIX, SNAPMEND_SOURCE_DIR.
set -euo pipefail

case_name=${1:?usage: wine-cli-test.sh CASE}
windows_cli=${SNAPMEND_WINDOWS_CLI:?}
linux_cli=${SNAPMEND_LINUX_CLI:-}
prefix=${SNAPMEND_WINE_PREFIX:?}
source=${SNAPMEND_SOURCE_DIR:?}
here=$source/tests/windows
source "$source/tests/cli/slow-card.sh"
source "$source/tests/cli/test_folder.sh"
[ -x "$linux_cli" ] || fail "the Linux snapmend-cli to compare with is missing (SNAPMEND_LINUX_CLI='$linux_cli')"
work_folder snapmend-wine-cli

wincli() { "$here/wine-run.sh" "$prefix" "$windows_cli" "$@"; }

# The JSON of a scan without what differs by nature: paths and times.
comparable_json() {
    python3 - "$1" <<'PY'
import json, sys
data = json.load(open(sys.argv[1], encoding="utf-8"))
for key in ("source", "device", "save_folder", "seconds"):
    data.pop(key, None)
for find in data.get("finds", []):
    find.pop("saved_to", None)
print(json.dumps(data, indent=1, sort_keys=True))
PY
}

# Every file below a folder with its path and SHA-256: the same set means the same
# folders, names and bytes.
digests() { (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -r -d '\n' sha256sum); }

# compare_scans IMAGE ARGS...: both programs scan IMAGE with ARGS and save; everything
# they report and save must agree.
compare_scans() {
    local image=$1; shift
    expect_exit 0 "$linux_cli" scan "$image" "$@" --save linux --json
    mv out.txt linux.json
    expect_exit 0 wincli scan "$image" "$@" --save windows --json
    mv out.txt windows.json
    [ -n "$(ls windows)" ] || fail "nothing saved from $image"
    [ "$(digests linux)" = "$(digests windows)" ] || { diff <(digests linux) <(digests windows) >&2; fail "saved files differ"; }
    comparable_json linux.json > linux.cmp
    comparable_json windows.json > windows.cmp
    diff linux.cmp windows.cmp >&2 || fail "the JSON reports differ"
    python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["finds"] and all(f["saved"]=="saved" for f in d["finds"]), d' \
        windows.json || fail "not every find was saved"
    # The JSON names the saved files with Windows paths, in the folders they were saved in.
    python3 - windows.json <<'PY' || fail "the saved files' paths are not Windows paths"
import json, sys
finds = json.load(open(sys.argv[1], encoding="utf-8"))["finds"]
# In the card's folders, or straight in the folder when every find was carved.
named = any(find["status"] != "carved" for find in finds)
for find in finds:
    want = "windows\\" + (find["path"].replace("/", "\\") if named else find["name"])
    assert find["saved_to"] == want, (find["saved_to"], want)
PY
}

# The originals' digests must be what was saved (the find numbers follow the card).
same_as_originals() {
    local originals=$1; shift
    [ "$(cd "$originals" && sha256sum "$@" | cut -d' ' -f1 | sort)" = \
      "$(cd windows && find . -type f -exec sha256sum {} + | cut -d' ' -f1 | sort)" ] ||
        fail "saved files differ from the originals"
}

case_fat() {
    bash "$source/tests/fat/make-fat-images.sh" fat >/dev/null
    compare_scans fat/fat32.img --types jpg
    grep -q '"file_system": "FAT32"' windows.json || fail "not read as FAT32"
    same_as_originals fat/pictures a.jpg b.jpg c.jpg d.jpg e.jpg
}

case_ntfs() {
    bash "$source/tests/ntfs/make-ntfs-images.sh" ntfs >/dev/null
    compare_scans ntfs/ntfs4k.img --types jpg
    grep -q '"file_system": "NTFS"' windows.json || fail "not read as NTFS"
    same_as_originals ntfs/pictures a.jpg b.jpg c.jpg d.jpg e.jpg
}

case_fat_names() {
    bash "$source/tests/fat/make-fat-images.sh" fat >/dev/null
    compare_scans fat/names_fat16.img --types jpg
    # Each file the card still names, live or deleted, under its path, as the original.
    local status path original n=0
    while IFS='|' read -r status path original; do
        [ "$status" != gone ] || { [ ! -e "windows/$path" ] || fail "$path saved though its name is gone"; continue; }
        cmp -s "windows/$path" "fat/pictures/$original" || fail "windows/$path differs from $original"
        n=$((n + 1))
    done < fat/names_fat16.expect
    [ "$n" -gt 3 ] || fail "only $n files known by name"
}

case_ntfs_names() {
    bash "$source/tests/ntfs/make-mft-volume.sh" ntfs >/dev/null
    compare_scans ntfs/named.img --types all
    # The files the master file table names: the live ones in their folders, the deleted
    # ones below DeletedFiles; the long and non-ASCII names among them.
    local state digest path n=0
    while IFS=$'\t' read -r state digest path; do
        case $state in
        live) ;;
        deleted) path=DeletedFiles/$path ;;
        *) continue ;;
        esac
        [ "$(sha256sum "windows/$path" | cut -d' ' -f1)" = "$digest" ] || fail "windows/$path differs from the original"
        n=$((n + 1))
    done < ntfs/expected.tsv
    [ "$n" -gt 5 ] || fail "only $n files known by name"
}

case_exfat() {
    bash "$source/tests/exfat/make-exfat-images.sh" exfat >/dev/null
    compare_scans exfat/card.img --types jpg,mp4
    grep -q '"file_system": "exFAT"' windows.json || fail "not read as exFAT"
    local state path n=0
    while IFS=$'\t' read -r state path; do
        if [ "$state" = overwritten ]; then
            [ ! -e "windows/$path" ] || fail "$path saved though its clusters were taken again"
            continue
        fi
        cmp -s "windows/$path" "exfat/files/$path" || fail "windows/$path differs from the original"
        n=$((n + 1))
    done < exfat/manifest
    [ "$n" -gt 5 ] || fail "only $n files known by name"
}

case_raw() {
    python3 "$source/scripts/lib/card_image.py" pictures pics jpg png gif bmp psd tga jpg-progressive \
        --image card.img --size-kb 2048 >/dev/null
    compare_scans card.img --as raw --types all
    grep -q '"file_system": "VIRTUAL FS"' windows.json || fail "not read raw"
    local n=0 offset size digest name
    while read -r offset size digest name; do
        [ "${offset#\#}" = "$offset" ] || continue
        n=$((n + 1))
        local saved="windows/IMAGE_$n.${name##*.}"
        saved=${saved^^}; saved=windows/${saved#WINDOWS/}
        [ "$(sha256sum "$saved" | cut -d' ' -f1)" = "$digest" ] || fail "$saved differs from $name"
    done < card.img.manifest
    [ "$n" -gt 5 ] || fail "only $n pictures in the manifest"
}

case_drive_letter() {
    bash "$source/tests/fat/make-fat-images.sh" fat >/dev/null
    # S: is a folder of the prefix; S:: is the device behind it, the FAT image.
    local dosdevices=$prefix/dosdevices
    mkdir -p mounted
    [ ! -e "$dosdevices/s:" ] && [ ! -e "$dosdevices/s::" ] || fail "drive S: of the Wine prefix is taken"
    ln -s "$work/mounted" "$dosdevices/s:"
    undo+=("rm -f '$dosdevices/s:'")
    ln -s "$work/fat/fat32.img" "$dosdevices/s::"
    undo+=("rm -f '$dosdevices/s::'")

    expect_exit 0 "$linux_cli" scan fat/fat32.img --types jpg --json
    comparable_json out.txt > linux.cmp
    for source_name in 'S:' 's:\' '\\.\S:'; do
        expect_exit 0 wincli scan "$source_name" --as fat --types jpg --json
        grep -q '"device": "\\\\\\\\.\\\\S:"' out.txt || { cat out.txt >&2; fail "$source_name was not read as the volume \\\\.\\S:"; }
        comparable_json out.txt > windows.cmp
        diff linux.cmp windows.cmp >&2 || fail "the finds on $source_name differ from the image's"
    done
    # Saving onto the scanned volume is refused: the same drive letter.
    expect_exit 1 wincli scan 'S:' --as fat --types jpg --save 'S:\recovered'
    grep -q "is on the device being scanned" err.txt || { cat err.txt >&2; fail "saving onto S: was not refused"; }
}

case_safe_saving() {
    python3 "$source/scripts/lib/card_image.py" pictures pics jpg png --image card.img --size-kb 1024 >/dev/null
    local folder='Récupéré 写真'
    expect_exit 0 wincli scan card.img --types jpg,png --save "$folder"
    [ -f "$folder/IMAGE_1.JPG" ] && [ -f "$folder/IMAGE_2.PNG" ] || { ls -R >&2; fail "not saved into '$folder'"; }
    grep -q "2 files saved to $folder" out.txt || { cat out.txt >&2; fail "the folder's name was not printed as given"; }
    cp "$folder/IMAGE_1.JPG" first.jpg
    echo old > "$folder/IMAGE_1.JPG"
    expect_exit 0 wincli scan card.img --types jpg,png --save "$folder" --overwrite skip
    grep -q "2 skipped (already there)" out.txt || { cat out.txt >&2; fail "existing files were not skipped"; }
    [ "$(cat "$folder/IMAGE_1.JPG")" = old ] || fail "a skipped file was replaced"
    expect_exit 0 wincli scan card.img --types jpg,png --save "$folder" --overwrite replace
    cmp -s first.jpg "$folder/IMAGE_1.JPG" || fail "replace did not replace"
    # A folder under a find's name stays, and is reported.
    rm "$folder/IMAGE_2.PNG"
    mkdir "$folder/IMAGE_2.PNG"
    expect_exit 1 wincli scan card.img --types jpg,png --save "$folder" --overwrite replace
    grep -q "skipped (a link, folder or special file has the name)" out.txt || { cat out.txt err.txt >&2; fail "no report of the folder in the way"; }
    [ -d "$folder/IMAGE_2.PNG" ] || fail "the folder in the way was touched"
    [ -z "$(find . -name '*.part')" ] || fail ".part files left behind"
}

case_errors() {
    expect_exit 1 wincli scan missing.img
    grep -q "missing.img: no such file or device" err.txt || { cat err.txt >&2; fail "no reason for a missing image"; }
    mkdir folder
    expect_exit 1 wincli scan folder
    grep -q "a folder, not a device" err.txt || { cat err.txt >&2; fail "no reason for a folder"; }
    bash "$source/tests/ntfs/make-ntfs-images.sh" ntfs >/dev/null
    expect_exit 1 wincli scan ntfs/ntfs4k.img --as fat
    grep -q "not a FAT volume" err.txt || { cat err.txt >&2; fail "an NTFS image was taken for FAT"; }
    expect_exit 2 wincli scan ntfs/ntfs4k.img --types nothing
    echo data > file.txt
    expect_exit 1 wincli scan ntfs/ntfs4k.img --save file.txt
    grep -q "is not a folder" err.txt || { cat err.txt >&2; fail "a file was taken for the save folder"; }
    expect_exit 0 wincli devices --json
    python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["listed_by"]=="win32", d' out.txt ||
        fail "the device lists do not come from the Win32 calls"
}

# start_windows_cli ARGS...: the program in the background, stdout to out.txt and stderr
# to err.txt; cli_pid is the Wine process itself, which takes SIGINT as Ctrl-C.
start_windows_cli() {
    "$here/wine-run.sh" "$prefix" "$windows_cli" "$@" >out.txt 2>err.txt </dev/null &
    cli_pid=$!
}

# wait_for TEST WHAT: until TEST holds, for at most 60 s, while the program runs.
wait_for() {
    local condition=$1 what=$2 waited=0
    until eval "$condition"; do
        sleep 0.05
        waited=$((waited + 1))
        [ "$waited" -lt 1200 ] || { kill -9 "$cli_pid"; fail "no $what after 60 s"; }
        kill -0 "$cli_pid" 2>/dev/null || { cat out.txt err.txt >&2; fail "the program ended before $what"; }
    done
}

# finish_cli WANT: waits for the program and checks its exit status.
finish_cli() {
    local code=0
    wait "$cli_pid" || code=$?
    [ "$code" -eq "$1" ] || { cat out.txt err.txt >&2; fail "exit $code, expected $1"; }
}

case_interrupt() {
    # During the scan: the pictures at the start of a large image are listed, then Ctrl-C.
    python3 "$source/scripts/lib/card_image.py" pictures pics jpg png gif bmp --image card.img --size-kb 1024 >/dev/null
    truncate -s 24G big.img
    dd if=card.img of=big.img conv=notrunc status=none
    start_windows_cli scan big.img --types all --save scanned
    wait_for '[ "$(grep -c "^IMAGE_" out.txt || true)" -ge 4 ]' "finds listed"
    kill -INT "$cli_pid"
    finish_cli 130
    grep -q "interrupted after" err.txt || { cat err.txt >&2; fail "no interruption note"; }
    grep -q "^4 files found" out.txt || { cat out.txt >&2; fail "the finds so far were not summarised"; }
    [ "$(ls scanned | wc -l)" -eq 4 ] || fail "the finds so far were not saved: $(ls scanned)"

    # During the save: the file being written goes, nothing is left under its name.
    start_slow_card
    start_windows_cli scan mnt/card --types bmp --save saved
    wait_for '[ -e saved/IMAGE_1.BMP.part ]' "a save in progress"
    kill -INT "$cli_pid"
    finish_cli 130
    grep -q "^0 files saved to saved, 1 not saved (stopped)" out.txt || { cat out.txt >&2; fail "save summary"; }
    [ -z "$(ls -A saved)" ] || fail "left in the save folder after the stop: $(ls -A saved)"

    # The same command again saves the whole file.
    expect_exit 0 wincli scan mnt/card --types bmp --save saved
    cmp -s saved/IMAGE_1.BMP big.bmp || fail "the rerun did not save the file whole"
}

"case_$case_name"
echo ok
