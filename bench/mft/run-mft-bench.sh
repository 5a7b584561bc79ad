#!/usr/bin/env bash
# Times the pass over the master file table: run-mft-bench.sh BUILDDIR [FILES]. Makes (once,
# as root: ntfs-3g over FUSE) an NTFS image of FILES small files (default 100,000) in
# BENCH_DIR (default BUILDDIR/bench-mft), reads it once into the page cache and runs
# snapmend-mft-bench on it. Goal: the pass over 100,000 records in under 2 seconds.
set -euo pipefail
build=$(cd "${1:?BUILDDIR}" && pwd)
files=${2:-100000}
dir=${BENCH_DIR:-$build/bench-mft}
mkdir -p "$dir"
image=$dir/mft-$files.img
[ -f "$image" ] || "$(dirname "$0")/make-mft-bench-volume.sh" "$image" "$files"
cat "$image" >/dev/null
SNAPMEND_BENCH_NTFS=$image "$build/bench/mft/snapmend-mft-bench" --benchmark_min_time=1
