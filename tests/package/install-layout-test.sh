#!/usr/bin/env bash
# `cmake --install` into a prefix that is not /usr puts every file in its FHS place below
# it, and nothing else: the three programs in bin/, the language files and the help in
# share/snapmend/ (where the programs look for them, DATA_FROM_PROGRAM away from bin/),
# the desktop entry, the AppStream data, the icons in every size, the man pages.
#
#   install-layout-test.sh BUILD_DIR APP_ID DATA_FROM_PROGRAM
set -euo pipefail
build=$1 app_id=$2 data_from_program=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/snapmend-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/opt/snapmend
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

expected=(
    bin/snapmend bin/snapmend-cli bin/upkeeper
    share/snapmend/Language/english.ini share/snapmend/Language/german.ini
    share/snapmend/Language/spanish.ini share/snapmend/Language/french.ini
    share/snapmend/Help/index.html share/snapmend/Help/snapmend.css
    "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$app_id.svg"
    share/man/man1/snapmend.1.gz share/man/man1/snapmend-cli.1.gz share/man/man1/upkeeper.1.gz
    share/doc/snapmend/copyright share/doc/snapmend/changelog.gz
)
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done

# Exactly these files: no test program, tool or build file slips into an installation.
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
    fail "the installed files differ from the list above (< missing, > unexpected)"

for program in snapmend snapmend-cli upkeeper; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
# The programs reach their data by the relative path they were built with.
[ "$(cd "$prefix/bin/$data_from_program" 2>/dev/null && pwd -P)" = "$(cd "$prefix/share/snapmend" && pwd -P)" ] ||
    fail "bin/$data_from_program is not the installed data folder share/snapmend"
for size in "${sizes[@]}"; do
    got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png" 2>/dev/null || echo none)
    [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
for page in "$prefix"/share/man/man1/*.gz "$prefix/share/doc/snapmend/changelog.gz"; do
    gzip -t "$page" || fail "$page is not a valid gzip file"
done
grep -q '^Exec=snapmend %F$' "$prefix/share/applications/$app_id.desktop" ||
    fail "the desktop entry does not pass the chosen files to snapmend"
"$prefix/bin/snapmend-cli" --version >/dev/null || fail "the installed snapmend-cli does not run"

[ "$status" -eq 0 ] && echo "installation below $prefix: ${#expected[@]} files, all in place"
exit "$status"
