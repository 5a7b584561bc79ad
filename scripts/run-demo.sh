#!/usr/bin/env bash
# The main job, from a fresh Debian 12 machine: installs the packages, builds Snapmend
# (Release), makes the demo card image and recovers its pictures with snapmend-cli.
# Set SNAPMEND_SKIP_DEPS=1 on a machine that has the packages already.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SNAPMEND_JOBS:-2}
build="$root/build-release"
demo="$root/out"

if [ "${SNAPMEND_SKIP_DEPS:-0}" != 1 ]; then
    "$root/scripts/install-deps.sh"
fi

echo "== Building Snapmend (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSNAPMEND_SANITIZE=OFF
cmake --build "$build" -j "$jobs"

echo "== Making the demo card image in $demo"
"$root/scripts/make-demo-image.sh" "$demo"

echo "== Recovering its pictures"
rm -rf "$demo/recovered"
set -x
"$build/cli/snapmend-cli" scan "$demo/demo.img" --types all --save "$demo/recovered" --overwrite replace
{ set +x; } 2>/dev/null

# Every picture on the card should come back byte for byte.
matched=0
total=0
while read -r offset size digest name; do
    [ "${offset#\#}" = "$offset" ] || continue
    total=$((total + 1))
    if sha256sum "$demo"/recovered/* 2>/dev/null | grep -q "^$digest "; then
        matched=$((matched + 1))
    else
        echo "not recovered intact: $name (at byte $offset)"
    fi
done < "$demo/demo-manifest.txt"
echo "== $matched of $total pictures recovered byte for byte into $demo/recovered"
[ "$matched" -eq "$total" ]
