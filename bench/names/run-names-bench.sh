#!/usr/bin/env bash
# The pass of names against the whole scan, on a FAT32 card of 1.5 GB holding a few
# thousand pictures in camera folders, half of them deleted.
#
# Builds (once) the card with mkfs.fat and mtools from pictures made by ImageMagick, then,
# with the image in the page cache, runs snapmend-names-bench over it: the time of the pass
# of names (allocation table, directories, signature test of every file) against the
# whole scan, with names and with carving alone, and the count of pictures that came back
# by name and by carving. Goal: the pass under 10 % of the whole scan.
#
#   bench/names/run-names-bench.sh [FOLDERS] [FILES_PER_FOLDER]    (default 30 x 100)
# Environment: NAMES_BENCH (a built snapmend-names-bench; else one is built in
# build-bench/), BENCH_DIR (where the card lives; default build-bench/), RUNS (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
folders=${1:-30}
per_folder=${2:-100}
runs=${RUNS:-3}
bench_dir=${BENCH_DIR:-$root/build-bench}
mkdir -p "$bench_dir"
export MTOOLS_SKIP_CHECK=1

bench=${NAMES_BENCH:-}
if [ -z "$bench" ]; then
    cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSNAPMEND_ENGINE_ONLY=ON \
        -DSNAPMEND_SANITIZE=OFF >/dev/null
    cmake --build "$root/build-bench" --target snapmend-names-bench -j "${SNAPMEND_JOBS:-2}"
    bench=$root/build-bench/bench/names/snapmend-names-bench
fi

card=$bench_dir/names-card-${folders}x${per_folder}.img
if [ ! -f "$card" ]; then
    echo "== Making $card"
    work=$(mktemp -d "$bench_dir/names-card.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    # 40 pictures of 100 to 600 KB, each saved under many names (hard links).
    mkdir "$work/pictures"
    for i in $(seq 1 40); do
        side=$((600 + i * 25))
        convert -seed "$i" -size "${side}x$((side * 3 / 4))" plasma:fractal -quality 92 "$work/pictures/$i.jpg"
    done
    mkfs.fat -C -F 32 -S 512 -s 8 -n CARD "$card" $((1536 * 1024)) >/dev/null
    mmd -i "$card" ::/DCIM
    for f in $(seq 1 "$folders"); do
        folder=$(printf '%03dCANON' $((99 + f)))
        stage=$work/$folder
        mkdir "$stage"
        for n in $(seq 1 "$per_folder"); do
            ln "$work/pictures/$(( (f * per_folder + n) % 40 + 1 )).jpg" "$stage/$(printf 'IMG_%04d.JPG' "$n")"
        done
        mmd -i "$card" "::/DCIM/$folder"
        mcopy -i "$card" "$stage"/* "::/DCIM/$folder/"
        # Every other picture deleted again.
        mapfile -t odd < <(seq 1 2 "$per_folder" | xargs -I{} printf '::/DCIM/%s/IMG_%04d.JPG\n' "$folder" {})
        mdel -i "$card" "${odd[@]}"
    done
fi
echo "== Card: $card ($(du -h --apparent-size "$card" | cut -f1), $folders folders x $per_folder pictures, half deleted)"
cat "$card" >/dev/null
cat "$card" >/dev/null
RUNS=$runs "$bench" "$card" "$runs"
