#!/usr/bin/env bash
# Builds the thumbnail benchmark, makes the photos once, and runs it.
#
#   bench/thumbnails/run-thumbnail-bench.sh [BENCH OPTIONS...]     (e.g. --rounds 11)
# Environment: BUILD_DIR (default build-thumbs/ in the project root; the photos are kept
# in BUILD_DIR/photos), PHOTOS (how many to make, default 6), SNAPMEND_JOBS (default 2).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-thumbs}

"$here/make-photos.sh" "$build/photos" "${PHOTOS:-6}"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSNAPMEND_SANITIZE=OFF >/dev/null
fi
cmake --build "$build" --target snapmend-thumbnail-bench -j "${SNAPMEND_JOBS:-2}"
bench=$(find "$build" -name snapmend-thumbnail-bench -type f -perm -u+x | head -n 1)
"$bench" "$@" "$build/photos"
