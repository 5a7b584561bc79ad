#!/usr/bin/env bash
# The wizard's scan against the command line's, on the same card image in the same run.
#
#   bench/scan-page/run-scan-page-bench.sh [IMAGE]
#
# Without IMAGE, make-card.sh makes the 1.5 GB FAT32 card (once) in BENCH_DIR (default
# build-bench/). Runs, with the image in the page cache, RUNS times (default 3):
#     snapmend-cli scan IMAGE --types all          (the sweep alone)
#     snapmend-scan-page-bench IMAGE               (the scan page, offscreen)
# and prints every run. With RATE_MB (for example RATE_MB=40) the image is also served by
# nbdkit's rate filter through nbdfuse, as a card read at that many MB/s (the filter counts
# bits: rate=320M), and both run again on fresh mounts.
# Goals: scan complete within 2 x the command line + 3 s (1.2 x at 40 MB/s); the last
# thumbnail within the one-core decode time divided by the decoder threads, +20 %.
# Environment: BUILD_DIR (a Release build with the GUI; default build-release/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-release}
bench_dir=${BENCH_DIR:-$root/build-bench}
runs=${RUNS:-3}
image=${1:-$bench_dir/scan-card.img}
[ -f "$image" ] || bash "$root/bench/scan-page/make-card.sh" "$image"
cli=$build/cli/snapmend-cli
page=$build/bench/scan-page/snapmend-scan-page-bench
[ -x "$cli" ] && [ -x "$page" ] || cmake --build "$build" --target snapmend-cli snapmend-scan-page-bench -j2

measure() {   # $1: the image to scan
    cat "$1" > /dev/null
    for ((i = 1; i <= runs; i++)); do
        start=$(date +%s.%N)
        "$cli" scan "$1" --types all > /dev/null 2>&1
        end=$(date +%s.%N)
        printf 'cli   %.3f s\n' "$(echo "$end - $start" | bc)"
        printf 'page  %s\n' "$(QT_QPA_PLATFORM=offscreen "$page" "$1")"
    done
}

echo "== $image ($(stat -c %s "$image") bytes), warm"
measure "$image"

# One command over a fresh mount of the image read at $RATE_MB MB/s (a fresh mount: nothing of
# an earlier run is cached).
at_rate() {
    local work nbd_pid fuse_pid
    work=$(mktemp -d)
    mkdir "$work/mnt"
    nbdkit -f -U "$work/sock" --filter=rate file "$image" rate="$((RATE_MB * 8))M" &
    nbd_pid=$!
    while [ ! -S "$work/sock" ]; do sleep 0.1; done
    nbdfuse "$work/mnt/disk" "nbd+unix:///?socket=$work/sock" &
    fuse_pid=$!
    while [ ! -e "$work/mnt/disk" ]; do sleep 0.1; done
    "$@" "$work/mnt/disk"
    fusermount3 -u "$work/mnt" 2>/dev/null || kill "$fuse_pid"
    wait "$fuse_pid" 2>/dev/null || true
    kill "$nbd_pid"
    wait "$nbd_pid" 2>/dev/null || true
    rm -rf "$work"
}
timed_cli() {
    local start end
    start=$(date +%s.%N)
    "$cli" scan "$1" --types all > /dev/null 2>&1
    end=$(date +%s.%N)
    printf 'cli   %.3f s\n' "$(echo "$end - $start" | bc)"
}
timed_page() {
    printf 'page  %s\n' "$(QT_QPA_PLATFORM=offscreen "$page" "$1")"
}

if [ -n "${RATE_MB:-}" ]; then
    echo "== the same card read at $RATE_MB MB/s"
    at_rate timed_cli
    at_rate timed_page
fi
