#!/usr/bin/env bash
# Times the device lists: run-device-list-bench.sh BUILDDIR [CARDS]. As root: starts the
# system services that are missing (as the udisks2 tests do), lets an unprivileged user
# attach CARDS FAT16 card images (default 4) through udisks2, and runs
# snapmend-device-list-bench as root (devices opened directly) and as that user (through
# udisks2, polkit granting it by a rule installed for the run).
set -euo pipefail
build=$(cd "${1:?BUILDDIR}" && pwd)
cards=${2:-4}
user=nobody
loops=()
source "$(cd "$(dirname "$0")/../../tests/platform" && pwd)/system-services.sh"

bench=$(user_copy "$build/bench/device-lists/snapmend-device-list-bench")
start_services
grant org.freedesktop.udisks2.loop-setup org.freedesktop.udisks2.open-device org.freedesktop.udisks2.open-device-system
devices=()
for i in $(seq "$cards"); do
    mkfs.fat -C -F 16 -n "CARD$i" "$work/card$i.img" 65536 >/dev/null
    chmod 644 "$work/card$i.img"
    loop=$(attach_card "$work/card$i.img" "CARD$i")
    loops+=("$loop")
    devices+=("$loop")
done

echo "== as root: devices read directly"
SNAPMEND_BENCH_DEVICES="${devices[*]}" "$bench" --benchmark_min_time=0.5
echo "== as $user: devices read through udisks2"
as_user env SNAPMEND_BENCH_DEVICES="${devices[*]}" "$bench" --benchmark_min_time=0.5
