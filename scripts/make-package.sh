#!/usr/bin/env bash
# Makes the Debian package: builds Snapmend (Release, with the wizard) and packs the
# installation below /usr with CPack into snapmend_<version>_<arch>.deb, its Depends
# computed by dpkg-shlibdeps plus the plugins loaded at run time.
#
#   scripts/make-package.sh [OUTDIR]          (default OUTDIR: the current directory)
#
# Then: sudo apt install ./snapmend_<version>_<arch>.deb
# Installs the build packages first unless SNAPMEND_SKIP_DEPS=1. Builds in
# build-package/ (without the tests, with Debian's hardening flags) unless
# SNAPMEND_BUILD_DIR names a folder; an existing build folder keeps its other settings. SNAPMEND_JOBS=N sets the build's
# parallelism (default 2). The last line printed is the path of the package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SNAPMEND_JOBS:-2}
build=${SNAPMEND_BUILD_DIR:-$root/build-package}
outdir=${1:-.}

if [ "${SNAPMEND_SKIP_DEPS:-0}" != 1 ]; then
    "$root/scripts/install-deps.sh"
fi
for tool in cmake cpack file dpkg-buildflags dpkg-shlibdeps dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "make-package.sh: $tool is missing (run scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)

settings=(-DCMAKE_BUILD_TYPE=Release -DSNAPMEND_ENGINE_ONLY=OFF -DSNAPMEND_SANITIZE=OFF)
build_env=()
if [ ! -f "$build/CMakeCache.txt" ]; then
    # A folder of its own needs no tests, and gets Debian's hardening flags (stack
    # protector, fortified string functions, read-only relocations bound at start).
    settings+=(-G Ninja -DSNAPMEND_BUILD_TESTS=OFF)
    export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
    cppflags=$(dpkg-buildflags --get CPPFLAGS)
    build_env=(CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
               LDFLAGS="$(dpkg-buildflags --get LDFLAGS)")
fi
echo "== Building Snapmend (Release) in $build" >&2
env "${build_env[@]}" cmake -S "$root" -B "$build" "${settings[@]}" >&2
cmake --build "$build" -j "$jobs" >&2

echo "== Packing the installation with CPack" >&2
staging=$(mktemp -d "${TMPDIR:-/tmp}/snapmend-package.XXXXXX")
trap 'rm -rf "$staging"' EXIT
(cd "$build" && cpack -G DEB -B "$staging") >&2
debs=("$staging"/snapmend_*.deb)
[ -f "${debs[0]}" ] && [ "${#debs[@]}" -eq 1 ] || { echo "make-package.sh: CPack made no single package" >&2; exit 1; }
package="$outdir/$(basename "${debs[0]}")"
mv -f "${debs[0]}" "$package"
chmod 644 "$package"

dpkg-deb --field "$package" Package Version Architecture Installed-Size Depends Recommends >&2
echo "== Package ($(du -k "$package" | cut -f1) KiB):" >&2
echo "$package"
