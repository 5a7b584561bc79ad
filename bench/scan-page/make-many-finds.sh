#!/usr/bin/env bash
# Makes a raw image holding COUNT small JPEGs (default 20,000; 20 distinct 320 x 240
# pictures repeated), each after a few sectors of random filler: the list of a full
# 64 GB card, for the scan page's memory with that many finds.
#
#   bench/scan-page/make-many-finds.sh IMAGE [COUNT]
set -euo pipefail
image=${1:?usage: make-many-finds.sh IMAGE [COUNT]}
count=${2:-20000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq 1 20); do
    convert -seed "$i" -size 320x240 plasma:fractal -quality 80 "$work/$i.jpg"
done
python3 - "$image" "$count" "$work" <<'PY'
import os, random, sys
image, count, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
pictures = [open(os.path.join(work, f"{i}.jpg"), "rb").read() for i in range(1, 21)]
rng = random.Random(17)
with open(image, "wb") as out:
    out.write(bytes(512 * 64))
    for n in range(count):
        out.write(rng.randbytes(512 * rng.randint(1, 4)))
        out.write(pictures[n % 20])
        out.write(bytes((-out.tell()) % 512))
    out.write(bytes(512 * 64))
print(f"{image}: {os.path.getsize(image) >> 20} MB, {count} JPEGs")
PY
