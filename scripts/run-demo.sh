#!/usr/bin/env bash
# The main job, from a fresh Debian 12 machine: installs the packages, builds Snapmend
# (Release), makes the demo card image and recovers its pictures with snapmend-cli.
# Set SNAPMEND_SKIP_DEPS=1 on a machine that has the packages already, SNAPMEND_BUILD_DIR
# to build elsewhere than build-release/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SNAPMEND_JOBS:-2}
build=${SNAPMEND_BUILD_DIR:-$root/build-release}
demo="$root/out"

if [ "${SNAPMEND_SKIP_DEPS:-0}" != 1 ]; then
    "$root/scripts/install-deps.sh"
fi

echo "== Building Snapmend (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSNAPMEND_SANITIZE=OFF
cmake --build "$build" -j "$jobs"

echo "== Making the demo card images in $demo"
"$root/scripts/make-demo-image.sh" --fat "$demo"

# Every picture on the card should come back byte for byte (files known by name come back
# in the card's own folders, carved finds at the top).
check_recovered() {
    local folder=$1 matched=0 total=0 saved
    saved=$(cd "$folder" && find . -type f -exec sha256sum -- {} + | cut -d' ' -f1)
    while read -r offset size digest name; do
        [ "${offset#\#}" = "$offset" ] || continue
        total=$((total + 1))
        if grep -qx "$digest" <<< "$saved"; then
            matched=$((matched + 1))
        else
            echo "not recovered intact: $name"
        fi
    done < "$demo/demo-manifest.txt"
    echo "== $matched of $total pictures recovered byte for byte into $folder"
    [ "$matched" -eq "$total" ]
}

cli="$build/cli/snapmend-cli"
status=0

echo
echo "== 1. The card read as a whole drive, sector by sector"
rm -rf "$demo/recovered"
( set -x; "$cli" scan "$demo/demo.img" --types all --save "$demo/recovered" --overwrite replace )
check_recovered "$demo/recovered" || status=1

echo
echo "== 2. A FAT16 card on which half of the pictures were deleted (mdel): names and folders from its directories, the rest carved by clusters"
rm -rf "$demo/recovered-fat"
( set -x; "$cli" scan "$demo/demo-fat.img" --as fat --types all --save "$demo/recovered-fat" --overwrite replace )
check_recovered "$demo/recovered-fat" || status=1
exit "$status"
