#!/usr/bin/env python3
"""Builds a camera card that is failing, for the tests of reading through read errors.

    failing_card.py build fat16|fat32|ntfs OUTDIR   the card (OUTDIR/card.img), its media, a
                                                   GNU ddrescue map of its bad ranges
                                                   (OUTDIR/bad.map) and OUTDIR/expect.json
    failing_card.py check OUTDIR SCAN.json         checks a scan's JSON and its saved files
                       [--healthy]                 (of the card without its bad ranges)
                       [--device-lost]             (of a scan that lost its card: counts may be short)

Media are made by ImageMagick and ffmpeg and copied onto a volume made by mkfs.fat and
mtools or by mkntfs and ntfscp. Four of them get an unreadable range inside: 4 KiB in a
JPEG (in its entropy-coded data), 4 KiB in a PNG (inside the data of one IDAT chunk),
1 MiB in a BMP and 64 KiB in an AVI. Further ranges lie where no file is: in the FAT
area and the root directory of a FAT card, across the backup boot sector of an NTFS card.
The others stay sound. expect.json names, for each medium, its offset on the card, its
SHA-256 as it should come back (zeros where the map says) and its unreadable bytes.

Options of build: --fail-sector0 makes sector 0 unreadable (the backup boot sector must
serve); --dead-after FRACTION makes every read fail from that part of the card on;
--unreadable-start NAME... makes the first 4 KiB of those media unreadable instead (the
signature test cannot read them), and leaves the FAT area and root directory sound so that
the names are read.
"""
import argparse
import hashlib
import json
import os
import struct
import subprocess
import sys

SECTOR = 512
# Holes are whole pages: a FUSE file (nbdfuse) is read by the kernel in 4 KiB pages, so a
# failing sector makes its whole page unreadable.
PAGE = 4096


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_media(folder):
    os.makedirs(folder, exist_ok=True)
    path = lambda name: os.path.join(folder, name)
    run("convert", "-size", "1200x900", "plasma:fractal", "-seed", "3", "-quality", "92", path("touched.jpg"))
    run("convert", "-size", "700x500", "plasma:fractal", "-seed", "5", path("touched.png"))
    run("convert", "-size", "1024x1024", "gradient:navy-orange", "-type", "TrueColor", "BMP3:" + path("touched.bmp"))
    run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "4",
        "-c:v", "mjpeg", "-q:v", "5", "-y", path("touched.avi"))
    run("convert", "-size", "800x600", "plasma:fractal", "-seed", "7", "-quality", "90", path("sound.jpg"))
    run("convert", "-size", "300x200", "gradient:green-white", path("sound.png"))
    run("convert", "-size", "200x150", "plasma:fractal", "-seed", "9", "-colors", "64", path("sound.gif"))
    return ["touched.jpg", "touched.png", "touched.bmp", "touched.avi", "sound.jpg", "sound.png", "sound.gif"]


def build_volume(kind, image, folder, names):
    if os.path.exists(image):
        os.remove(image)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    if kind in ("fat16", "fat32"):
        bits = "16" if kind == "fat16" else "32"
        size_kb = 65536 if kind == "fat16" else 131072
        run("mkfs.fat", "-C", "-F", bits, "-S", "512", "-s", "8", "-n", "CARD", image, str(size_kb))
        subprocess.run(["mmd", "-i", image, "::/DCIM"], check=True, env=env)
        for n, name in enumerate(names, 1):
            subprocess.run(["mcopy", "-i", image, os.path.join(folder, name), "::/DCIM/IMG_%04d.%s" % (n, name[-3:].upper())],
                           check=True, env=env)
    else:
        with open(image, "wb") as f:
            f.truncate(96 * 1024 * 1024)
        run("mkntfs", "-F", "-Q", "-q", "-s", "512", "-c", "4096", "-L", "CARD", image)
        for n, name in enumerate(names, 1):
            run("ntfscp", "-f", image, os.path.join(folder, name), "IMG_%04d.%s" % (n, name[-3:].upper()))


def align_up(value, to):
    return (value + to - 1) // to * to


def png_hole(data, base):
    """A 4 KiB, page-aligned range (on the card) inside the data of one IDAT chunk."""
    at = 8
    idats = []
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            idats.append((at + 8, at + 8 + length))
        at += 12 + length
    for begin, end in idats[len(idats) // 2:] + idats:
        start = align_up(base + begin, PAGE)
        if start + 4096 <= base + end:
            return start, 4096
    raise SystemExit("no IDAT chunk holds 4 KiB")


def build(args):
    out = args.outdir
    os.makedirs(out, exist_ok=True)
    media = os.path.join(out, "media")
    names = make_media(media)
    image = os.path.join(out, "card.img")
    build_volume(args.kind, image, media, names)
    card = open(image, "rb").read()
    files = []
    holes = []
    for name in names:
        data = open(os.path.join(media, name), "rb").read()
        offset = card.find(data[:8192])
        if offset < 0 or card[offset:offset + len(data)] != data:
            raise SystemExit("%s does not lie in one piece on the card" % name)
        middle = (offset + len(data) // 2) // PAGE * PAGE
        hole = None
        if name in args.unreadable_start:
            hole = (offset // PAGE * PAGE, PAGE)
        elif name == "touched.jpg":
            hole = (middle, 4096)
        elif name == "touched.png":
            hole = png_hole(data, offset)
        elif name == "touched.bmp":
            hole = (middle - (1 << 19), 1 << 20)
        elif name == "touched.avi":
            hole = (middle, 65536)
        expected = bytearray(data)
        unreadable = 0
        if hole:
            assert name in args.unreadable_start or (
                offset + SECTOR <= hole[0] and hole[0] + hole[1] <= offset + len(data)), (name, hole)
            begin, end = max(hole[0], offset), min(hole[0] + hole[1], offset + len(data))
            expected[begin - offset:end - offset] = bytes(end - begin)
            unreadable = end - begin
            holes.append(hole)
        files.append({"name": name, "offset": offset, "size": len(data),
                      "sha256": hashlib.sha256(expected).hexdigest(),
                      "sha256_healthy": hashlib.sha256(data).hexdigest(),
                      "unreadable": unreadable})
    size = len(card)
    # Where no file is: the FAT and root directory of a FAT card, the end of an NTFS card
    # with its backup boot sector.
    if args.kind == "fat16" and not args.unreadable_start:
        reserved, fats, fat_size = struct.unpack("<H", card[14:16])[0], card[16], struct.unpack("<H", card[22:24])[0]
        holes.append((align_up(reserved * SECTOR, PAGE), PAGE))                          # inside the first FAT
        holes.append(((reserved + fats * fat_size) * SECTOR // PAGE * PAGE, PAGE))      # the root directory
    elif args.kind == "ntfs" and not args.fail_sector0:
        holes.append((size - 4 * PAGE, 4 * PAGE))
    if args.fail_sector0:
        holes.append((0, SECTOR))
    if args.dead_after:
        start = int(size * args.dead_after) // PAGE * PAGE
        holes = [h for h in holes if h[0] + h[1] <= start] + [(start, size - start)]
        for f in files:
            f["dead"] = f["offset"] + f["size"] > start
    holes.sort()
    with open(os.path.join(out, "bad.map"), "w") as m:
        m.write("# current_pos  current_status  current_pass\n0x00000000     +               1\n")
        at = 0
        for begin, length in holes:
            if begin > at:
                m.write("0x%08X  0x%08X  +\n" % (at, begin - at))
            m.write("0x%08X  0x%08X  -\n" % (begin, length))
            at = begin + length
        if at < size:
            m.write("0x%08X  0x%08X  +\n" % (at, size - at))
    with open(os.path.join(out, "expect.json"), "w") as e:
        json.dump({"files": files, "holes": holes, "size": size}, e, indent=1)


def check(args):
    expect = json.load(open(os.path.join(args.outdir, "expect.json")))
    doc = json.load(open(args.scan))
    finds = {f["byte_offset"]: f for f in doc["finds"]}
    problems = []
    for want in expect["files"]:
        if want.get("dead"):
            continue
        find = finds.get(want["offset"])
        if not find:
            problems.append("%s: not found at byte %d" % (want["name"], want["offset"]))
            continue
        if find["size"] != want["size"]:
            problems.append("%s: size %d, not %d" % (want["name"], find["size"], want["size"]))
        if args.healthy:
            want = dict(want, unreadable=0, sha256=want["sha256_healthy"])
        if args.device_lost:
            # What was counted before the device went away, no more than there is.
            want = dict(want, unreadable=min(find["unreadable_bytes"], want["unreadable"]))
        if find["unreadable_bytes"] != want["unreadable"]:
            problems.append("%s: %d unreadable bytes reported, not %d" % (want["name"], find["unreadable_bytes"],
                                                                          want["unreadable"]))
        if "saved_to" in find:
            # (snapmend-cli.exe under Wine writes Windows paths.)
            got = hashlib.sha256(open(find["saved_to"].replace("\\", "/"), "rb").read()).hexdigest()
            if got != want["sha256"]:
                problems.append("%s: saved content differs from the original with zeros in its hole" % want["name"])
    for find in doc["finds"]:
        if find["byte_offset"] not in {f["offset"] for f in expect["files"]} and find["unreadable_bytes"]:
            problems.append("%s: a find of no medium reports unreadable bytes" % find["name"])
    if problems:
        raise SystemExit("\n".join(problems))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    b = sub.add_parser("build")
    b.add_argument("kind", choices=["fat16", "fat32", "ntfs"])
    b.add_argument("outdir")
    b.add_argument("--fail-sector0", action="store_true")
    b.add_argument("--dead-after", type=float)
    b.add_argument("--unreadable-start", nargs="+", default=[], metavar="NAME")
    c = sub.add_parser("check")
    c.add_argument("outdir")
    c.add_argument("scan")
    c.add_argument("--healthy", action="store_true", help="the scan of the card without its bad ranges")
    c.add_argument("--device-lost", action="store_true", help="a scan that lost its device: counts may be short")
    args = parser.parse_args()
    build(args) if args.command == "build" else check(args)


if __name__ == "__main__":
    main()
