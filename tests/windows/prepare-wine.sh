#!/usr/bin/env bash
# Gets the cross build's tests ready to run under Wine: makes the Wine prefix, and the
# fixtures that the test programs would otherwise make with the build machine's tools
# (ImageMagick, ffmpeg, mkfs.fat, mkntfs), which a Windows program cannot call.
#   prepare-wine.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=${1:?usage: prepare-wine.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: prepare-wine.sh SOURCE_DIR BUILD_DIR}
tests=$source/tests

# fixture FOLDER MARKER COMMAND...: makes FOLDER with COMMAND unless MARKER says it is done.
fixture() {
    local folder=$1 marker=$2
    shift 2
    [ -e "$folder/$marker" ] && return 0
    local scratch
    scratch=$(mktemp -d "$folder.XXXXXX")
    "$@" "$scratch" >/dev/null
    [ -e "$scratch/$marker" ] || echo ok > "$scratch/$marker"
    rm -rf "$folder"
    mv "$scratch" "$folder"
}
mkdir -p "$build/tests/carving" "$build/tests/walkers" "$build/tests/fat" "$build/tests/ntfs"
fixture "$build/tests/carving/picture-fixtures" done sh "$tests/carving/make-picture-fixtures.sh"
fixture "$build/tests/walkers/media-fixtures" done sh "$tests/walkers/make-media-fixtures.sh"
fixture "$build/tests/fat/fat-images" ready bash "$tests/fat/make-fat-images.sh"
fixture "$build/tests/ntfs/ntfs-images" ready bash "$tests/ntfs/make-ntfs-images.sh"

# The prefix: made once, by one process (several first starts at once would race).
prefix=$build/wine-prefix
if [ ! -e "$prefix/system.reg" ]; then
    "$tests/windows/wine-run.sh" "$prefix" wineboot.exe --init >/dev/null 2>&1
fi
"$tests/windows/wine-run.sh" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1 ||
    { echo "prepare-wine.sh: Wine does not start programs in $prefix" >&2; exit 1; }
echo "Wine prefix $prefix ready"
