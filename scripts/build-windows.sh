#!/usr/bin/env bash
# Builds the engine, snapmend-cli.exe and the engine's tests for 64-bit Windows, from
# Debian with MinGW-w64 (cmake/mingw-w64-x86_64.cmake), linked statically: the program
# needs no DLL beside it. Prints the path of snapmend-cli.exe as its last line.
#
# Installs its packages first (the lines of debian-packages.txt marked "# windows"; needs
# root or sudo) unless SNAPMEND_SKIP_DEPS=1. The build folder is build-windows/ unless
# SNAPMEND_WINDOWS_BUILD_DIR says otherwise; SNAPMEND_JOBS sets the parallelism (2).
# SNAPMEND_LINUX_CLI names the Linux build's snapmend-cli, which the tests under Wine
# compare with:  ctest --test-dir build-windows  (needs all of debian-packages.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SNAPMEND_WINDOWS_BUILD_DIR:-$root/build-windows}
jobs=${SNAPMEND_JOBS:-2}
triplet=x86_64-w64-mingw32

if [ "${SNAPMEND_SKIP_DEPS:-0}" != 1 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    mapfile -t pkgs < <(grep '#[[:space:]]*windows[[:space:]]*$' "$root/scripts/debian-packages.txt" |
                        sed 's/#.*//; s/[[:space:]]*$//')
    $sudo apt-get update >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -o DPkg::Lock::Timeout=600 "${pkgs[@]}" >/dev/null
fi

linux_cli=()
[ -z "${SNAPMEND_LINUX_CLI:-}" ] || linux_cli=(-DSNAPMEND_LINUX_CLI="$SNAPMEND_LINUX_CLI")
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "${linux_cli[@]}" >/dev/null
cmake --build "$build" -j "$jobs"

exe=$build/cli/snapmend-cli.exe
# Static means: only the system's own DLLs are imported, none of the compiler's.
if "$triplet-objdump" -p "$exe" | grep -iE 'DLL Name: (libstdc\+\+|libgcc|libwinpthread)' >&2; then
    echo "build-windows.sh: $exe needs the compiler's DLLs: it is not linked statically" >&2
    exit 1
fi
echo "$exe"
