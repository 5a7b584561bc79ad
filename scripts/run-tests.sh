#!/usr/bin/env bash
# Builds everything and runs every test and the demo (scripts/run-demo.sh, on the same
# build), makes the Debian package from that build and tests it installed on this machine
# (tests/package/installed-package-test.sh: it is installed, checked and removed again),
# then builds the engine, the command-line tool, the picture decoders (Qt GUI module only),
# the update list's checks and their tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs those, then cross-builds the engine, snapmend-cli
# and their tests for Windows (scripts/build-windows.sh) and runs those under Wine,
# snapmend-cli.exe compared with the Linux build's snapmend-cli.
# Exits non-zero when anything fails. Needs root or sudo for the package installations;
# set SNAPMEND_SKIP_DEPS=1 on a machine that has the packages already. The build folders
# are build-release/, build-sanitize/ and build-windows/ unless SNAPMEND_BUILD_DIR,
# SNAPMEND_SANITIZE_BUILD_DIR and SNAPMEND_WINDOWS_BUILD_DIR say otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SNAPMEND_JOBS:-2}
release=${SNAPMEND_BUILD_DIR:-$root/build-release}
sanitize=${SNAPMEND_SANITIZE_BUILD_DIR:-$root/build-sanitize}
windows=${SNAPMEND_WINDOWS_BUILD_DIR:-$root/build-windows}

if [ "${SNAPMEND_SKIP_DEPS:-0}" != 1 ]; then
    "$root/scripts/install-deps.sh"
fi

# Qt wants a private runtime folder; the GUI tests run on the offscreen platform.
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/snapmend-runtime.XXXXXX")
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
# Tests set the offscreen platform themselves; this only covers one that forgets (CI has no display).
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
package_dir=$(mktemp -d "${TMPDIR:-/tmp}/snapmend-package.XXXXXX")
trap 'rm -rf "$XDG_RUNTIME_DIR" "$package_dir"' EXIT

status=0

echo "== Release build with the user interface: $release"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSNAPMEND_ENGINE_ONLY=OFF -DSNAPMEND_SANITIZE=OFF
cmake --build "$release" -j "$jobs"
ctest --test-dir "$release" --output-on-failure --timeout 900 || status=1

# The README's main job, as a new user runs it: its own package step (without recommended
# packages, as install-deps.sh always installs), the build (already done: nothing to do),
# the demo card and its recovery checked byte for byte.
echo "== The demo (scripts/run-demo.sh)"
SNAPMEND_BUILD_DIR="$release" "$root/scripts/run-demo.sh" || status=1

echo "== The Debian package from that build: installed, checked, removed"
if deb=$(SNAPMEND_SKIP_DEPS=1 SNAPMEND_BUILD_DIR="$release" SNAPMEND_JOBS="$jobs" \
         "$root/scripts/make-package.sh" "$package_dir"); then
    "$root/tests/package/installed-package-test.sh" "$deb" || status=1
else
    echo "== The package could not be made." >&2
    status=1
fi

echo "== Engine and decoder tests with sanitizers: $sanitize"
cmake -S "$root" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSNAPMEND_ENGINE_ONLY=ON -DSNAPMEND_DECODERS=ON -DSNAPMEND_SANITIZE=ON
cmake --build "$sanitize" -j "$jobs"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    ctest --test-dir "$sanitize" --output-on-failure --timeout 1800 || status=1

echo "== Windows build (MinGW-w64) and its tests under Wine: $windows"
if SNAPMEND_SKIP_DEPS=1 SNAPMEND_WINDOWS_BUILD_DIR="$windows" SNAPMEND_JOBS="$jobs" \
       SNAPMEND_LINUX_CLI="$release/cli/snapmend-cli" "$root/scripts/build-windows.sh"; then
    ctest --test-dir "$windows" --output-on-failure --timeout 900 -j "$jobs" || status=1
else
    status=1
fi

if [ "$status" -ne 0 ]; then
    echo "== Some tests failed (see above)." >&2
else
    echo "== All tests passed."
fi
exit "$status"
