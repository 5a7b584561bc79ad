#!/bin/bash
# snapmend-cli on the NTFS volume written through ntfs-3g (make-mft-volume.sh): the deleted
# picture whose clusters another file took is left out by default, listed with status
# "overwritten" by --show-overwritten, never saved by --save alone, saved below
# Overwritten/ by --save-overwritten; the files known by name and the carved finds are the
# same either way.
set -euo pipefail

cli=$(realpath "${1:?usage: cli-scan-mft.sh SNAPMEND_CLI}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../cli/test_folder.sh"
work_folder snapmend-cli-mft

bash "$here/make-mft-volume.sh" "$work/volume" >/dev/null
img=$work/volume/named.img
[ -f "$work/volume/ready" ] || fail "the NTFS volume was not made"

"$cli" scan "$img" --types all --json --save plain >plain.json 2>/dev/null || fail "plain scan"
"$cli" scan "$img" --types all --json --show-overwritten --save shown >shown.json 2>/dev/null || fail "scan with --show-overwritten"
"$cli" scan "$img" --types all --json --save-overwritten --save kept >kept.json 2>/dev/null || fail "scan with --save-overwritten"
"$cli" scan "$img" --types all --show-overwritten >shown.txt 2>/dev/null || fail "listing with --show-overwritten"
grep -q '^DeletedFiles/victim.jpg .*, overwritten$' shown.txt || { cat shown.txt; fail "no line for the overwritten file"; }
"$cli" scan "$img" --types all >plain.txt 2>/dev/null || fail "plain listing"
if grep -q 'victim.jpg' plain.txt; then cat plain.txt; fail "the overwritten file is listed without being asked for"; fi

python3 - "$work/volume/expected.tsv" <<'PY'
import hashlib, json, os, sys
expected = {}
for line in open(sys.argv[1], encoding="utf-8"):
    state, sha, path = line.rstrip("\n").split("\t")
    expected[path] = (state, sha)
digest = lambda path: hashlib.sha256(open(path, "rb").read()).hexdigest()
plain = json.load(open("plain.json"))["finds"]
shown = json.load(open("shown.json"))["finds"]
kept = json.load(open("kept.json"))["finds"]
victim = "DeletedFiles/victim.jpg"
assert expected["victim.jpg"][0] == "overwritten"

assert victim not in {f["path"] for f in plain}
find = {f["path"]: f for f in shown}[victim]
assert find["status"] == "overwritten" and find["type"] == "JPG", find
assert find["times"]["modified"], find
assert find["saved"] == "not saved" and find["saved_to"] is None, find
assert not os.path.exists("shown/" + victim) and not os.path.exists("shown/Overwritten")

# The rest as without the option: the same finds, saved the same, carving included.
rest = [f for f in shown if f["path"] != victim]
assert [(f["path"], f["status"], f["byte_offset"], f["size"]) for f in rest] == \
    [(f["path"], f["status"], f["byte_offset"], f["size"]) for f in plain]
for f in rest:
    assert f["saved"] == "saved", f
for path, (state, sha) in expected.items():
    if state == "deleted":
        assert digest("shown/DeletedFiles/" + path) == sha, path
    elif state == "live":
        assert digest("shown/" + path) == sha, path

kept_victim = {f["path"]: f for f in kept}[victim]
assert kept_victim["saved"] == "saved" and kept_victim["saved_to"] == "kept/Overwritten/" + victim, kept_victim
assert os.path.getsize(kept_victim["saved_to"]) == kept_victim["size"]
# What lies there now is not the picture that was deleted.
assert digest(kept_victim["saved_to"]) != expected["victim.jpg"][1]
assert not os.path.exists("kept/" + victim)
PY
echo ok
