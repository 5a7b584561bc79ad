#!/usr/bin/env bash
# The exFAT directory pass's time and the named-versus-carved counts on a camera-like
# card: run-exfat-bench.sh BUILDDIR [SIZE_MB] [PICTURES] (defaults 2048 and 600). Makes
# the card once in BUILDDIR/bench-exfat/ (make-exfat-card.sh: root, a loop device and
# exfat-fuse), warms the page cache, then runs snapmend-exfat-bench on it.
set -euo pipefail
build=$(cd "${1:?usage: run-exfat-bench.sh BUILDDIR [SIZE_MB] [PICTURES]}" && pwd)
size_mb=${2:-2048}
pictures=${3:-600}
here=$(cd "$(dirname "$0")" && pwd)
dir=$build/bench-exfat
mkdir -p "$dir"
image=$dir/card-${size_mb}m-${pictures}.img
[ -f "$image" ] || bash "$here/make-exfat-card.sh" "$image" "$size_mb" "$pictures"
cat "$image" >/dev/null
"$build/bench/exfat/snapmend-exfat-bench" "$image" 5
