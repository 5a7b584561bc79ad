#!/usr/bin/env bash
# Gets the cross build's tests ready to run under Wine: makes the Wine prefix, and the
# fixtures that the test programs would otherwise make with the build machine's tools
# (ImageMagick, ffmpeg, mkfs.fat, mkntfs, mkfs.exfat with exfat-fuse), which a Windows
# program cannot call.
#   prepare-wine.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=${1:?usage: prepare-wine.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: prepare-wine.sh SOURCE_DIR BUILD_DIR}
tests=$source/tests

# fixture FOLDER COMMAND...: makes FOLDER with COMMAND unless it is there already, with
# the "done" marker the test programs look for (tests/support/Fixtures.cpp).
fixture() {
    local folder=$1
    shift
    [ -e "$folder/done" ] && return 0
    local scratch
    scratch=$(mktemp -d "$folder.XXXXXX")
    "$@" "$scratch" >/dev/null
    echo ok > "$scratch/done"
    rm -rf "$folder"
    mv "$scratch" "$folder"
}
# The folder a suite's fixtures live in: named after its script's contents
# (snapmend_fixture_test_suite in tests/support/CMakeLists.txt).
fixture_folder() {
    echo "$build/tests/$1/$2-$(md5sum "$tests/$1/$3" | cut -c1-12)"
}
mkdir -p "$build/tests/carving" "$build/tests/walkers" "$build/tests/fat" "$build/tests/ntfs" "$build/tests/exfat"
fixture "$(fixture_folder carving picture-fixtures make-picture-fixtures.sh)" sh "$tests/carving/make-picture-fixtures.sh"
fixture "$(fixture_folder walkers media-fixtures make-media-fixtures.sh)" sh "$tests/walkers/make-media-fixtures.sh"
fixture "$(fixture_folder fat fat-images make-fat-images.sh)" bash "$tests/fat/make-fat-images.sh"
fixture "$(fixture_folder ntfs ntfs-images make-ntfs-images.sh)" bash "$tests/ntfs/make-ntfs-images.sh"
fixture "$(fixture_folder exfat exfat-images make-exfat-images.sh)" bash "$tests/exfat/make-exfat-images.sh"

# The prefix: made once, by one process (several first starts at once would race).
prefix=$build/wine-prefix
if [ ! -e "$prefix/system.reg" ]; then
    "$tests/windows/wine-run.sh" "$prefix" wineboot.exe --init >/dev/null 2>&1
fi
"$tests/windows/wine-run.sh" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1 ||
    { echo "prepare-wine.sh: Wine does not start programs in $prefix" >&2; exit 1; }
echo "Wine prefix $prefix ready"
