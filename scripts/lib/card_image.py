#!/usr/bin/env python3
"""Builds disk images with known contents for the demo, the tests and the benchmark.

Pictures are made by ImageMagick and written one after another, each starting on a
512-byte sector boundary, with filler sectors between them: the way a camera fills a
fresh card, and the way the bytes of deleted pictures stay behind on it. A manifest
lists every picture with its offset and SHA-256, so a recovery can be checked.

    card_image.py demo OUTDIR            the demo card (a few MB), plus a FAT variant with --fat
    card_image.py pictures OUTDIR KIND.. small pictures of the given kinds (jpg png gif bmp tga psd)
    card_image.py bench IMAGE SIZE_MB    a large image of real JPEGs with random filler
"""

import argparse
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile

SECTOR = 512

# Labels are drawn with a font named by its file, so that ImageMagick needs no font
# configuration (its default font comes from Ghostscript's fonts, which a machine that
# installs no recommended packages does not have). fonts-dejavu-core installs it.
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

TGA_FOOTER = b"\0\0\0\0" + b"\0\0\0\0" + b"TRUEVISION-XFILE.\0"


class PictureMakerError(Exception):
    """A tool failed; the message is one line that says which and why."""


def run(args, env=None):
    try:
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    except FileNotFoundError:
        raise PictureMakerError(f"{args[0]} is not installed (run scripts/install-deps.sh)") from None
    except subprocess.CalledProcessError as failure:
        lines = failure.stderr.decode(errors="replace").strip().splitlines()
        why = lines[0] if lines else f"exit status {failure.returncode}"
        raise PictureMakerError(f"{args[0]} failed: {why}") from None


def render(kind, path, width, height, seed, label):
    """One picture of the given kind, with a label drawn on it."""
    base = ["convert", "-seed", str(seed), "-size", f"{width}x{height}", "plasma:fractal",
            "-depth", "8", "-gravity", "south", "-font", FONT, "-pointsize", str(max(10, height // 12)),
            "-fill", "white", "-annotate", "+0+8", label]
    comment = ["-set", "comment", "Snapmend sample"]
    if kind == "jpg":
        run(base + comment + ["-quality", "88", path])
    elif kind == "jpg-progressive":
        run(base + comment + ["-quality", "85", "-interlace", "Plane", "JPEG:" + path])
    elif kind == "png":
        run(base + comment + [path])
    elif kind == "gif":
        run(base + ["-colors", "128", path])
    elif kind == "bmp":
        run(base + ["-type", "TrueColor", "BMP3:" + path])
    elif kind == "psd":
        run(base + [path])
    elif kind == "tga":
        # ImageMagick writes the original Targa layout; a version 2 file adds the footer.
        # No image ID (a comment would become one), so the header starts 00 00 02 00.
        run(base[:] + ["-type", "TrueColor", "+set", "comment", "-compress", "None", "TGA:" + path])
        with open(path, "ab") as f:
            f.write(TGA_FOOTER)
    else:
        raise PictureMakerError("unknown picture kind " + kind)


def make_picture(kind, path, width, height, seed, label):
    if not os.path.exists(FONT):
        raise PictureMakerError(f"the font {FONT} is missing (install fonts-dejavu-core: scripts/install-deps.sh)")
    render(kind, path, width, height, seed, label)
    return path


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def filler_sector(rng, quiet):
    data = bytearray(rng.randbytes(SECTOR))
    if quiet:
        # Leftover bytes that never begin like a file, so the demo lists only the pictures.
        data[0] = 0xAA
        data[4] = 0xAA
    return bytes(data)


def write_image(image, files, rng, lead=64, gaps=(1, 24), tail=64, quiet_filler=True, total_sectors=None):
    """Writes the files at sector boundaries with filler between; returns the manifest rows."""
    rows = []
    with open(image, "wb") as out:
        out.write(bytes(SECTOR * lead))            # where a partition table would be
        for path in files:
            for _ in range(rng.randint(*gaps)):
                out.write(filler_sector(rng, quiet_filler))
            offset = out.tell()
            with open(path, "rb") as f:
                shutil.copyfileobj(f, out)
            pad = (-out.tell()) % SECTOR
            out.write(bytes(pad))                   # the rest of the last sector: zeros
            rows.append((offset, os.path.getsize(path), sha256(path), os.path.basename(path)))
        sectors = out.tell() // SECTOR + tail
        if total_sectors:
            sectors = max(sectors, total_sectors)
        while out.tell() // SECTOR < sectors:
            out.write(filler_sector(rng, quiet_filler))
    return rows


def write_manifest(path, rows):
    with open(path, "w") as f:
        f.write("# offset size sha256 original\n")
        for offset, size, digest, name in rows:
            f.write(f"{offset} {size} {digest} {name}\n")


DEMO_PICTURES = [
    # kind, width, height, label
    ("jpg", 1024, 768, "Beach"),
    ("jpg", 800, 600, "Birthday"),
    ("png", 480, 360, "Screenshot"),
    ("jpg-progressive", 1200, 800, "Mountains"),
    ("gif", 320, 240, "Animation"),
    ("jpg", 640, 480, "Garden"),
    ("bmp", 240, 180, "Scan"),
    ("psd", 300, 200, "Layout"),
    ("tga", 256, 192, "Texture"),
    ("jpg", 1600, 1200, "Harbour"),
]


def cmd_demo(args):
    os.makedirs(args.outdir, exist_ok=True)
    originals = os.path.join(args.outdir, "originals")
    shutil.rmtree(originals, ignore_errors=True)
    os.makedirs(originals)
    files = []
    for number, (kind, w, h, label) in enumerate(DEMO_PICTURES, 1):
        ext = "jpg" if kind.startswith("jpg") else kind
        path = os.path.join(originals, f"{number:02d}_{label.lower()}.{ext}")
        files.append(make_picture(kind, path, w, h, number * 7, label))
    rng = random.Random(args.seed)
    image = os.path.join(args.outdir, "demo.img")
    rows = write_image(image, files, rng, total_sectors=(args.size_mb << 20) // SECTOR)
    write_manifest(os.path.join(args.outdir, "demo-manifest.txt"), rows)
    print(f"{image}: {os.path.getsize(image) >> 10} KB, {len(rows)} pictures")
    if args.fat:
        make_fat_card(os.path.join(args.outdir, "demo-fat.img"), files, args.size_mb)


def make_fat_card(image, files, size_mb):
    """A FAT16 card with the pictures in DCIM, every other one deleted again."""
    if os.path.exists(image):
        os.remove(image)
    run(["mkfs.fat", "-C", "-F", "16", "-S", "512", "-s", "2", "-n", "SNAPMEND", image, str(size_mb * 1024)])
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    run(["mmd", "-i", image, "::/DCIM", "::/DCIM/100SNAP"], env=env)
    for number, path in enumerate(files, 1):
        name = f"IMG_{number:04d}.{os.path.splitext(path)[1][1:].upper()}"
        run(["mcopy", "-i", image, path, "::/DCIM/100SNAP/" + name], env=env)
    for number, path in enumerate(files, 1):
        if number % 2 == 0:
            name = f"IMG_{number:04d}.{os.path.splitext(path)[1][1:].upper()}"
            run(["mdel", "-i", image, "::/DCIM/100SNAP/" + name], env=env)
    print(f"{image}: FAT16 card, {len(files)} pictures copied, {len(files) // 2} deleted again")


def cmd_pictures(args):
    os.makedirs(args.outdir, exist_ok=True)
    files = []
    for number, kind in enumerate(args.kinds, 1):
        ext = "jpg" if kind.startswith("jpg") else kind
        path = os.path.join(args.outdir, f"{number:02d}.{ext}")
        files.append(make_picture(kind, path, args.width + 8 * number, args.height, number, f"#{number}"))
    if args.image:
        rng = random.Random(args.seed)
        rows = write_image(args.image, files, rng, total_sectors=(args.size_kb << 10) // SECTOR)
        write_manifest(args.image + ".manifest", rows)


def cmd_bench(args):
    """Real JPEGs (a few dozen, camera-sized) repeated with random filler up to the size."""
    workdir = tempfile.mkdtemp(prefix="snapmend-bench-")
    try:
        files = []
        for number in range(args.distinct):
            path = os.path.join(workdir, f"{number:03d}.jpg")
            w, h = random.Random(number).choice([(2048, 1536), (1600, 1200), (3000, 2000), (1024, 768)])
            files.append(make_picture("jpg", path, w, h, number + 1, f"bench {number}"))
        rng = random.Random(args.seed)
        target = args.size_mb << 20
        with open(args.image, "wb") as out:
            out.write(bytes(SECTOR * 64))
            count = 0
            while out.tell() < target:
                # Filler between files: what is left of older, overwritten data.
                out.write(rng.randbytes(SECTOR * rng.randint(1, 2048)))
                with open(files[count % len(files)], "rb") as f:
                    out.write(f.read())
                out.write(bytes((-out.tell()) % SECTOR))
                count += 1
        print(f"{args.image}: {os.path.getsize(args.image) >> 20} MB, {count} JPEGs")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    demo = sub.add_parser("demo")
    demo.add_argument("outdir")
    demo.add_argument("--size-mb", type=int, default=8)
    demo.add_argument("--seed", type=int, default=1860)
    demo.add_argument("--fat", action="store_true", help="also make a FAT16 card with some pictures deleted")
    demo.set_defaults(func=cmd_demo)
    pics = sub.add_parser("pictures")
    pics.add_argument("outdir")
    pics.add_argument("kinds", nargs="+")
    pics.add_argument("--image", help="also write them into this raw image, with a manifest next to it")
    pics.add_argument("--size-kb", type=int, default=0)
    pics.add_argument("--width", type=int, default=160)
    pics.add_argument("--height", type=int, default=120)
    pics.add_argument("--seed", type=int, default=7)
    pics.set_defaults(func=cmd_pictures)
    bench = sub.add_parser("bench")
    bench.add_argument("image")
    bench.add_argument("size_mb", type=int)
    bench.add_argument("--distinct", type=int, default=24)
    bench.add_argument("--seed", type=int, default=1860)
    bench.set_defaults(func=cmd_bench)
    args = parser.parse_args()
    try:
        args.func(args)
    except PictureMakerError as failure:
        print(f"card_image.py: {failure}", file=sys.stderr)
        return 1
    except OSError as failure:
        where = f"{failure.filename}: " if failure.filename else ""
        print(f"card_image.py: {where}{failure.strerror or failure}", file=sys.stderr)
        return 1
    except Exception as failure:   # anything else still ends in one line, not a traceback
        print(f"card_image.py: {type(failure).__name__}: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
