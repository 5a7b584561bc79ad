#!/usr/bin/env bash
# Makes the master file table benchmark's volume: make-mft-bench-volume.sh IMAGE [FILES]
# (default 100,000). A 1 GiB NTFS image (mkntfs) written through ntfs-3g over FUSE (run as
# root): FILES small files in folders of 1,000, one in ten a real JPEG (ImageMagick), the
# others a few hundred bytes to 2 KiB of text; then one file in ten deleted again. The
# table ends up with a little more than FILES records.
set -euo pipefail
image=${1:?usage: make-mft-bench-volume.sh IMAGE [FILES]}
files=${2:-100000}
source "$(cd "$(dirname "$0")/../../tests/ntfs" && pwd)/ntfs3g-volume.sh"
ntfs3g_begin "${TMPDIR:-/tmp}"

convert -seed 7 -size 64x48 plasma:fractal -quality 80 "$work/small.jpg"
rm -f "$image"
truncate -s 1G "$image"
ntfs3g_mount "$image"

python3 - "$mnt" "$files" "$work/small.jpg" <<'PY'
import os, random, sys
root, files, jpeg = sys.argv[1], int(sys.argv[2]), open(sys.argv[3], 'rb').read()
random.seed(1)
names = []
for folder in range((files + 999) // 1000):
    path = os.path.join(root, 'folder%03d' % folder)
    os.mkdir(path)
    for i in range(min(1000, files - folder * 1000)):
        name = os.path.join(path, 'file%04d.%s' % (i, 'jpg' if i % 10 == 0 else 'txt'))
        with open(name, 'wb') as f:
            f.write(jpeg if i % 10 == 0 else b'x' * random.randint(300, 2048))
        names.append(name)
# Deleted last, so that no new file takes their records.
for name in names[5::10]:
    os.remove(name)
PY
ntfs3g_unmount
echo "made $image"
