#!/usr/bin/env bash
# Desktop use without root, against the real services: udisks2_test.sh CASE.
#
# Starts what is missing of a system D-Bus, systemd-udevd, polkitd and udisksd (and stops
# what it started, by process id), makes a FAT16 card image with mkfs.fat and mcopy, and
# lets an unprivileged user (nobody) attach it as desktop users do (udisksctl loop-setup)
# under a polkit rule that this test installs and removes. Needs root. Cases:
#   cli_scan      devices --json lists the volume with its label; scan --save recovers
#                 the pictures byte for byte through udisks2
#   cli_refused   without the rule, the scan ends with the "not authorized" line, exit 1
#   pulled_card   the card goes away mid-scan: the scan ends with the finds so far and a
#                 clear message, exit 1, no hang
#   wizard_allowed, wizard_refused
#                 the device page as that user (SNAPMEND_WIZARD_TEST, Qt Test offscreen):
#                 the attached volume appears without a click, opens, or is refused
# Needs SNAPMEND_CLI (the program).
set -euo pipefail

case_name=${1:?case}
cli=${SNAPMEND_CLI:?}
user=nobody
label=SNAPCARD

source "$(dirname "$0")/system-services.sh"

# A FAT16 card with pictures (copied in by mcopy), some deleted again; the originals stay
# in $work/originals. make_card SIZE_KB [FILLER_MB]: the filler, random bytes in a file
# copied after the pictures, leaves more to sweep than is ever read ahead.
make_card() {
    local size_kb=$1 filler_mb=${2:-0}
    mkdir -p "$work/originals"
    convert -size 320x240 plasma:fractal "$work/originals/IMG_0001.JPG"
    convert -size 200x150 gradient:red-blue "$work/originals/IMG_0002.JPG"
    convert -size 96x64 plasma:fractal "$work/originals/IMG_0003.PNG"
    mkfs.fat -C -F 16 -n "$label" "$work/card.img" "$size_kb" >/dev/null
    mmd -i "$work/card.img" ::/DCIM
    for picture in "$work"/originals/*; do
        mcopy -i "$work/card.img" "$picture" "::/DCIM/$(basename "$picture")"
    done
    mdel -i "$work/card.img" ::/DCIM/IMG_0002.JPG
    if [ "$filler_mb" -gt 0 ]; then
        head -c "$((filler_mb * 1024 * 1024))" /dev/urandom >"$work/filler.bin"
        mcopy -i "$work/card.img" "$work/filler.bin" ::/FILLER.BIN
        rm -f "$work/filler.bin"
    fi
    chmod 644 "$work/card.img"
}

# Every original picture is among the saved files, byte for byte, and nothing else is.
check_recovered() {
    local folder=$1
    local want got
    want=$(cd "$work/originals" && sha256sum -- * | cut -d' ' -f1 | sort)
    got=$(cd "$folder" && find . -type f -exec sha256sum -- {} + | cut -d' ' -f1 | sort)
    [ "$want" = "$got" ] || { ls -l "$folder" >&2; fail "the saved files are not the originals"; }
}

case_cli_scan() {
    start_services
    make_card 16384
    local cli_user loop
    cli_user=$(user_copy "$cli")
    grant org.freedesktop.udisks2.loop-setup org.freedesktop.udisks2.open-device org.freedesktop.udisks2.open-device-system
    loop=$(attach_card)
    loops+=("$loop")

    as_user "$cli_user" devices --json >"$work/devices.json" 2>"$work/devices.err" || fail "devices failed: $(cat "$work/devices.err")"
    python3 - "$work/devices.json" "$loop" "$label" <<'PY' || fail "devices --json does not list the attached card: $(cat "$work/devices.json")"
import json, sys
doc = json.load(open(sys.argv[1]))
loop, label = sys.argv[2], sys.argv[3]
assert doc["listed_by"] == "udisks2", doc
rows = [v for v in doc["volumes"] if v["device"] == loop]
assert len(rows) == 1, doc
v = rows[0]
assert v["label"] == label and v["name"] == f"{loop} ({label})", v
assert v["file_system"] == "FAT16" and v["drive_type"] == "removable" and v["open"] == "udisks2", v
PY
    grep -q "polkit may ask for the administrator password" "$work/devices.err" || fail "no note on how devices are opened"

    mkdir "$work/saved" && chown "$user" "$work/saved"
    local before
    before=$(sha256sum <"$work/card.img")
    as_user "$cli_user" scan "$loop" --types all --save "$work/saved/card" >"$work/scan.out" 2>"$work/scan.err" ||
        fail "scan through udisks2 failed: $(cat "$work/scan.err")"
    grep -q "^Scanning $loop (FAT16)" "$work/scan.err" || fail "not read as a FAT16 volume: $(cat "$work/scan.err")"
    grep -q "^3 files found" "$work/scan.out" || fail "three pictures expected: $(cat "$work/scan.out")"
    check_recovered "$work/saved/card"
    [ "$(sha256sum <"$work/card.img")" = "$before" ] || fail "the card image was changed"
}

case_cli_refused() {
    start_services
    make_card 16384
    local cli_user loop
    cli_user=$(user_copy "$cli")
    grant org.freedesktop.udisks2.loop-setup
    loop=$(attach_card)
    loops+=("$loop")
    revoke
    # Listing needs no authorization; reading does.
    as_user "$cli_user" devices --json | grep -q "\"device\": \"$loop\"" || fail "the card is not listed"
    mkdir "$work/saved" && chown "$user" "$work/saved"
    local status=0
    as_user "$cli_user" scan "$loop" --types all --save "$work/saved/card" >"$work/scan.out" 2>"$work/scan.err" || status=$?
    [ "$status" -eq 1 ] || fail "exit $status, expected 1"
    local want="snapmend-cli: error: $loop: not authorized to read this device (udisks2 asked polkit; run as root or allow org.freedesktop.udisks2.open-device)"
    [ "$(cat "$work/scan.err")" = "$want" ] || fail "unexpected message: $(cat "$work/scan.err")"
    [ ! -e "$work/saved/card" ] || fail "a save folder was made for a scan that could not start"
}

case_pulled_card() {
    start_services
    make_card 65536 40   # the pictures first, then 40 MB more to sweep
    local cli_user loop
    cli_user=$(user_copy "$cli")
    grant org.freedesktop.udisks2.loop-setup org.freedesktop.udisks2.open-device org.freedesktop.udisks2.open-device-system
    loop=$(attach_card)
    loops+=("$loop")
    mkdir "$work/saved" && chown "$user" "$work/saved"

    # The scan's listing goes into a pipe that is nearly full, so the scan stops in the
    # middle, writing its first find. Then the card is pulled (the image shrinks to
    # nothing, as a card reader without its card reports) and the pipe drained.
    local status=0
    python3 - "$work" "$user" "$cli_user" "$loop" <<'PY' || status=$?
import fcntl, os, subprocess, sys, time
work, user, cli, loop = sys.argv[1:5]
F_SETPIPE_SZ = 1031
fifo = os.path.join(work, "listing")
os.mkfifo(fifo)
reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
writer = os.open(fifo, os.O_WRONLY)
fcntl.fcntl(writer, F_SETPIPE_SZ, 4096)
os.write(writer, b"#" * 4090)   # room for six bytes: a find's line does not fit
err = open(os.path.join(work, "scan.err"), "w")
scan = subprocess.Popen(["runuser", "-u", user, "--", cli, "scan", loop, "--types", "jpg,png", "--no-names",
                         "--save", os.path.join(work, "saved", "card")], stdout=writer, stderr=err)
os.close(writer)

def scanner_pid():
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == scan.pid:
                        return int(entry)
            except (OSError, ValueError, IndexError):
                pass
    return None

def blocked_writing(pid):   # in write(2) on its standard output
    try:
        with open(f"/proc/{pid}/syscall") as call:
            fields = call.read().split()
        return fields[0] == "1" and int(fields[1], 16) == 1
    except (OSError, ValueError, IndexError):
        return False

deadline = time.time() + 60
pid = None
while time.time() < deadline and scan.poll() is None:
    pid = pid or scanner_pid()
    if pid and blocked_writing(pid):
        break
    time.sleep(0.05)
else:
    sys.exit("the scan never wrote its first find: " + open(os.path.join(work, "scan.err")).read())

with open(os.path.join(work, "card.img"), "r+b") as card:
    card.truncate(0)
subprocess.run(["losetup", "-c", loop], check=True)

listing = b""
while True:
    try:
        chunk = os.read(reader, 65536)
    except BlockingIOError:
        if scan.poll() is not None:
            break
        if time.time() > deadline:
            scan.kill()
            sys.exit("the scan hangs after the card was pulled")
        time.sleep(0.02)
        continue
    if not chunk:
        break
    listing += chunk
scan.wait()
open(os.path.join(work, "scan.out"), "wb").write(listing.lstrip(b"#"))
sys.exit(scan.returncode)
PY
    [ "$status" -eq 1 ] || fail "exit $status, expected 1: $(cat "$work/scan.err")"
    grep -q "error: $loop was removed during the scan (after [0-9]* of [0-9]* units); the [1-9][0-9]* finds made until then are listed, but cannot be saved without it" "$work/scan.err" ||
        fail "no clear message: $(cat "$work/scan.err")"
    grep -q '^IMAGE_1\.JPG' "$work/scan.out" || fail "the finds so far are not listed: $(cat "$work/scan.out")"
    [ -z "$(ls -A "$work/saved/card" 2>/dev/null)" ] || fail "files were written for a card that is gone"
}

run_wizard_test() {   # run_wizard_test EXPECT
    local program=${SNAPMEND_WIZARD_TEST:?}
    start_services
    make_card 16384
    local test_user
    test_user=$(user_copy "$program")
    if [ "$1" = allowed ]; then
        grant org.freedesktop.udisks2.loop-setup org.freedesktop.udisks2.open-device org.freedesktop.udisks2.open-device-system
    else
        grant org.freedesktop.udisks2.loop-setup
    fi
    # The test attaches and detaches the image itself (as the user), so the page sees
    # the device come and go; a loop device it leaves behind is detached here.
    as_user env QT_QPA_PLATFORM=offscreen SNAPMEND_TEST_IMAGE="$work/card.img" SNAPMEND_TEST_LABEL="$label" \
        SNAPMEND_TEST_PICTURES=3 SNAPMEND_TEST_EXPECT="$1" "$test_user" ||
        { for loop in $(losetup -j "$work/card.img" -O NAME -n); do loops+=("$loop"); done; fail "the device page test failed"; }
    for loop in $(losetup -j "$work/card.img" -O NAME -n); do loops+=("$loop"); done
    [ "${#loops[@]}" -eq 0 ] || fail "the test left ${loops[*]} attached"
}

case_wizard_allowed() { run_wizard_test allowed; }
case_wizard_refused() { run_wizard_test refused; }

"case_$case_name"
echo "PASS: $case_name"
