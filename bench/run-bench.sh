#!/usr/bin/env bash
# Speed and memory of a JPEG-only raw sweep against the machine's read ceiling.
#
# Builds (once) a raw image of real JPEGs made by ImageMagick with random filler between
# them, then, with the image in the page cache, times
#     cat IMAGE > /dev/null                                  (the I/O ceiling)
#     snapmend-cli scan IMAGE --as raw --types jpg           (the sweep)
# with hyperfine when it is installed (else with `time`), and measures the sweep's peak
# resident memory with /usr/bin/time -v. Goal: at least half the ceiling's MB/s, and a
# peak below 64 MB plus the claimed-unit bitmap (one bit per 512-byte sector).
#
#   bench/run-bench.sh [SIZE_GB]     (default 4; capped by free disk space and memory)
# Environment: SNAPMEND_CLI (a built snapmend-cli; else one is built in build-bench/),
# BENCH_DIR (where the image lives; default build-bench/), RUNS (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_gb=${1:-4}
runs=${RUNS:-3}
bench_dir=${BENCH_DIR:-$root/build-bench}
mkdir -p "$bench_dir"

cli=${SNAPMEND_CLI:-}
if [ -z "$cli" ]; then
    cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSNAPMEND_ENGINE_ONLY=ON \
        -DSNAPMEND_SANITIZE=OFF >/dev/null
    cmake --build "$root/build-bench" --target snapmend-cli -j "${SNAPMEND_JOBS:-2}"
    cli=$root/build-bench/cli/snapmend-cli
fi
# GNU time for the peak memory; hyperfine for the timings (optional).
if [ ! -x /usr/bin/time ] || ! command -v hyperfine >/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -o DPkg::Lock::Timeout=600 time hyperfine >/dev/null ||
        echo "run-bench.sh: could not install time and hyperfine; timing with what is there"
fi
[ -x /usr/bin/time ] || { echo "run-bench.sh: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

# Keep a quarter of the free space and the image within half the memory (it must stay cached).
free_gb=$(( $(df -Pk "$bench_dir" | awk 'NR==2 {print $4}') / 1024 / 1024 ))
mem_gb=$(( $(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 / 1024 ))
max_gb=$(( free_gb * 3 / 4 < mem_gb / 2 ? free_gb * 3 / 4 : mem_gb / 2 ))
if [ "$size_gb" -gt "$max_gb" ]; then
    echo "run-bench.sh: $size_gb GB does not fit (free disk $free_gb GB, memory $mem_gb GB); using $max_gb GB"
    size_gb=$max_gb
fi
[ "$size_gb" -ge 1 ] || { echo "run-bench.sh: not enough room for a 1 GB image" >&2; exit 1; }

image=$bench_dir/bench-${size_gb}g.img
if [ ! -f "$image" ]; then
    echo "== Making $image"
    python3 "$root/scripts/lib/card_image.py" bench "$image" $((size_gb * 1024))
fi
bytes=$(stat -c %s "$image")
mb=$(awk -v b="$bytes" 'BEGIN {printf "%.1f", b / 1e6}')
bitmap_mb=$(awk -v b="$bytes" 'BEGIN {printf "%.1f", b / 512 / 8 / 1048576}')

echo "== Warming the page cache"
cat "$image" > /dev/null
cat "$image" > /dev/null

scan=("$cli" scan "$image" --as raw --types jpg)
if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs "$runs" --export-json "$bench_dir/hyperfine.json" \
        -n cat "cat '$image' > /dev/null" \
        -n sweep "'${scan[0]}' scan '$image' --as raw --types jpg > /dev/null 2>&1"
    read -r cat_s sweep_s < <(python3 -c '
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(r["cat"], r["sweep"])' "$bench_dir/hyperfine.json")
else
    best() {   # the best of $runs wall times, in seconds
        local t best_t=""
        for _ in $(seq "$runs"); do
            t=$( { /usr/bin/time -f %e "$@" > /dev/null 2>/dev/null; } 2>&1 | tail -1)
            best_t=$(awk -v a="$t" -v b="${best_t:-$t}" 'BEGIN {print (a < b ? a : b)}')
        done
        echo "$best_t"
    }
    cat_s=$(best cat "$image")
    sweep_s=$(best "${scan[@]}")
fi

/usr/bin/time -v "${scan[@]}" > "$bench_dir/sweep.out" 2> "$bench_dir/sweep.err"
peak_kb=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$bench_dir/sweep.err")
finds=$(grep -c '^IMAGE_' "$bench_dir/sweep.out" || true)

awk -v mb="$mb" -v c="$cat_s" -v s="$sweep_s" -v peak="$peak_kb" -v bitmap="$bitmap_mb" -v finds="$finds" 'BEGIN {
    cat_rate = mb / c; sweep_rate = mb / s; peak_mb = peak / 1024; limit = 64 + bitmap
    printf "\nimage            %.0f MB, %d JPEGs found\n", mb, finds
    printf "cat              %.2f s   %8.1f MB/s\n", c, cat_rate
    printf "sweep (jpg, raw) %.2f s   %8.1f MB/s   = %.0f%% of cat (goal >= 50%%)\n", s, sweep_rate, 100 * sweep_rate / cat_rate
    printf "peak memory      %.1f MB (goal < 64 MB + %.1f MB bitmap = %.1f MB)\n", peak_mb, bitmap, limit
    ok = (sweep_rate * 2 >= cat_rate) && (peak_mb < limit)
    printf "result           %s\n", ok ? "goals met" : "goals NOT met"
}'
