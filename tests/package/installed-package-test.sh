#!/usr/bin/env bash
# Installs the Debian package on this machine as a user would, checks the installed
# Snapmend, removes the package again and checks that nothing of it stays behind:
#   - `apt-get install ./snapmend_*.deb` (without Recommends: the Depends must suffice),
#     and every library and run-time plugin the programs load comes from a package
#     named in Depends;
#   - snapmend, snapmend-cli and upkeeper are on PATH, and the package, both --version
#     texts, the version note in the program file, the AppStream release and the man
#     pages carry one version;
#   - the installed snapmend-cli, started in an empty folder without any environment of
#     ours, recovers the pictures of a FAT card byte for byte;
#   - the installed wizard, started the same way with LANG=de_DE.UTF-8 under a private X
#     server, shows its German texts (its language files were found), opens its
#     installed help on F1 and shows the version in its about box;
#   - the desktop entry and the AppStream data pass their validators, disk images are
#     offered to Snapmend ("Open with"), the icon is there in every size, and man finds
#     the pages;
#   - `apt-get remove` leaves no file of the package behind.
#
#   tests/package/installed-package-test.sh PACKAGE.deb
#
# Needs root (or sudo) for apt-get, and fails when snapmend is installed already.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: $0 PACKAGE.deb" >&2; exit 2; }
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo -n"
python=/usr/bin/python3   # Debian's own, which has the pyatspi module
app_id=com.tarvex.Snapmend
system_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

status=0
fail() { echo "FAIL: $*" >&2; status=1; }
pass() { echo "ok: $*"; }

missing=()
for tool in apt-get dpkg-deb desktop-file-validate appstreamcli man readelf identify Xvfb dbus-daemon \
            /usr/libexec/at-spi-bus-launcher mkfs.fat mcopy convert; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
"$python" -c 'import pyatspi' 2>/dev/null || missing+=("python3-pyatspi")
if [ "${#missing[@]}" -gt 0 ]; then
    echo "FAIL: missing for the package test: ${missing[*]} (scripts/install-deps.sh installs them)" >&2
    exit 1
fi
if dpkg-query -W -f='${Status}' snapmend 2>/dev/null | grep -q 'installed$'; then
    echo "FAIL: snapmend is installed on this machine already; remove it before this test" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/snapmend-package-test.XXXXXX")
chmod 755 "$work"   # apt's download user reads the package from here
installed=0
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ "$installed" = 1 ]; then
        $sudo apt-get remove -y -o DPkg::Lock::Timeout=600 snapmend >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
cp "$deb" "$work/"
package=$work/$(basename "$deb")
version=$(dpkg-deb --field "$package" Version)
depends=$(dpkg-deb --field "$package" Depends)
mkdir -p "$work/empty" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"

echo "== Installing $(basename "$deb") (version $version)"
installed=1
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "$package"
dpkg-query -L snapmend > "$work/package-files.txt"

echo "== Depends"
# The package that holds a file, as dpkg knows it ("libfoo1:amd64" -> "libfoo1"). dpkg may
# have it under /lib or /usr/lib, by either name of a link.
owner() {
    local name variant
    for name in "$1" "$(readlink -f "$1")"; do
        for variant in "$name" "${name/#\/usr\/lib\//\/lib\/}" "${name/#\/lib\//\/usr\/lib\/}"; do
            dpkg-query -S "$variant" 2>/dev/null | head -n 1 | cut -d: -f1 | grep . && return 0
        done
    done
    return 0
}
# Whether Depends names the package (alone or as one of alternatives "a | b").
in_depends() {
    local item
    [ -n "$1" ] || return 1
    while read -r item; do
        [ "${item%% *}" = "$1" ] && return 0
    done < <(tr ',|' '\n\n' <<< "$depends")
    return 1
}
for program in snapmend snapmend-cli upkeeper; do
    resolved=$(ldd "/usr/bin/$program")
    if grep -q 'not found' <<< "$resolved"; then
        fail "libraries of $program are not found: $(grep 'not found' <<< "$resolved" | tr -s ' \t\n' ' ')"
    fi
    for soname in $(readelf -d "/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        # "libfoo.so.1 => /usr/lib/.../libfoo.so.1 (0x...)", or the loader's own "/lib64/ld-linux... (0x...)"
        path=$(awk -v name="$soname" '($1 == name && $2 == "=>") { print $3 }
                                      ($1 ~ "/" && $1 ~ name "$") { print $1 }' <<< "$resolved" | head -n 1)
        pkg=$(owner "$path")
        in_depends "$pkg" || fail "$program needs $soname ($path, package '$pkg'), which Depends does not name"
    done
done
# Loaded at run time, not linked: previews through GStreamer, Qt's image readers, the
# SVG icon engine, the X11 window.
plugins=(/usr/lib/*/gstreamer-1.0/libgstplayback.so /usr/lib/*/gstreamer-1.0/libgstisomp4.so
         /usr/lib/*/gstreamer-1.0/libgstlibav.so /usr/lib/*/qt6/plugins/imageformats/libqtga.so
         /usr/lib/*/qt6/plugins/imageformats/libqtiff.so /usr/lib/*/qt6/plugins/iconengines/libqsvgicon.so
         /usr/lib/*/qt6/plugins/multimedia/libgstreamermediaplugin.so /usr/lib/*/qt6/plugins/platforms/libqxcb.so)
for plugin in "${plugins[@]}"; do
    pkg=$(owner "$plugin")
    in_depends "$pkg" || fail "the run-time plugin $plugin ($pkg) is not in Depends"
done
[ "$status" -eq 0 ] && pass "every library and plugin comes from a package in Depends"

echo "== Programs and versions"
for program in snapmend snapmend-cli upkeeper; do
    where=$(env -i PATH="$system_path" sh -c "command -v $program" || true)
    [ "$where" = "/usr/bin/$program" ] && pass "$program is on PATH" || fail "$program is not on PATH (found: '$where')"
done
# The text of the version note the update check reads ("31 2e 38 36 30 00" is "1.860").
note_text() {
    local byte
    for byte in $(readelf -n "$1" | sed -n '/Snapmend/,/description data/s/.*description data: //p'); do
        [ "$byte" = 00 ] && break
        printf "\\x$byte"
    done
}
versions=(
    "snapmend --version=$(cd "$work/empty" && env -i PATH="$system_path" snapmend --version)"
    "snapmend-cli --version=$(cd "$work/empty" && env -i PATH="$system_path" snapmend-cli --version)"
    "version note of /usr/bin/snapmend=$(note_text /usr/bin/snapmend)"
    "AppStream release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "/usr/share/metainfo/$app_id.metainfo.xml")"
    "man page snapmend.1=$(zcat /usr/share/man/man1/snapmend.1.gz | sed -n 's/^\.TH .*"Snapmend \([^"]*\)".*/\1/p')"
    "man page snapmend-cli.1=$(zcat /usr/share/man/man1/snapmend-cli.1.gz | sed -n 's/^\.TH .*"Snapmend \([^"]*\)".*/\1/p')"
)
for entry in "${versions[@]}"; do
    what=${entry%%=*} got=${entry#*=}
    got=${got#snapmend-cli } got=${got#snapmend }
    [ "$got" = "$version" ] && pass "$what: $version" || fail "$what says '$got', the package $version"
done

echo "== The installed snapmend-cli recovers a FAT card"
"$root/scripts/make-demo-image.sh" --fat "$work/card" >/dev/null
(cd "$work/empty" && env -i PATH="$system_path" HOME="$work/home" \
    snapmend-cli scan "$work/card/demo-fat.img" --as fat --types all --save "$work/recovered" --overwrite replace) \
    > "$work/scan.log" 2>&1 || { cat "$work/scan.log" >&2; fail "snapmend-cli scan failed"; }
matched=0 total=0
saved=$(cd "$work/recovered" 2>/dev/null && find . -type f -exec sha256sum -- {} + | cut -d' ' -f1 || true)
while read -r offset size digest name; do
    [ "${offset#\#}" = "$offset" ] || continue
    total=$((total + 1))
    if grep -qx "$digest" <<< "$saved"; then matched=$((matched + 1)); else fail "not recovered intact: $name"; fi
done < "$work/card/demo-manifest.txt"
[ "$total" -gt 0 ] && [ "$matched" -eq "$total" ] && pass "$matched of $total pictures recovered byte for byte"

echo "== The installed wizard in German, with its help and about box"
german() { sed -n "s/^$1=//p" "$root/resources/Language/german.ini" | tr -d '\r' | tr -d '&'; }
english() { sed -n "s/^$1=//p" "$root/resources/Language/english.ini" | tr -d '\r' | tr -d '&'; }
mkdir -p "$work/fakebin"
# The desktop's opener, standing in for the browser that would show the help.
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/opened.txt"\n' "$work" > "$work/fakebin/xdg-open"
chmod +x "$work/fakebin/xdg-open"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; exit 1; }
gui_env=(env -i PATH="$work/fakebin:$system_path" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
         DISPLAY=":$(cat "$work/display")" LANG=de_DE.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
read -r bus bus_pid < <("${gui_env[@]}" dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
pids+=("$bus_pid")
gui_env+=(DBUS_SESSION_BUS_ADDRESS="$bus")
(cd "$work/empty" && exec "${gui_env[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately) 2> "$work/atspi.log" &
pids+=($!)
sleep 1
(cd "$work/empty" && exec "${gui_env[@]}" snapmend) > "$work/wizard.log" 2>&1 &
wizard=$!
pids+=("$wizard")
drive() { "${gui_env[@]}" "$python" "$here/drive-window.py" Snapmend "$@"; }
if drive "wait:$(german IDD109_1008)" texts > "$work/texts.txt"; then
    for key in IDD109_1008 IDD109_1033 IDD109_1013 IDS_MENU_BUTTON; do
        grep -qxF "$(german $key)" "$work/texts.txt" && pass "the wizard shows \"$(german $key)\"" ||
            fail "the wizard does not show \"$(german $key)\""
        ! grep -qxF "$(english $key)" "$work/texts.txt" || fail "the wizard shows the English \"$(english $key)\""
    done
else
    cat "$work/wizard.log" >&2
    fail "the wizard's window did not show its German welcome page"
fi
drive key:F1 || fail "F1 could not be typed"
for _ in $(seq 100); do [ -s "$work/opened.txt" ] && break; sleep 0.1; done
help=$(head -n 1 "$work/opened.txt" 2>/dev/null || true)
[ "$help" = "file:///usr/share/snapmend/Help/index.html" ] && pass "F1 opens the installed help" ||
    fail "F1 opened '$help', not the installed help"
drive "press:$(german IDS_MENU_BUTTON)" key:Up key:Return "wait:Tarvex Snapmend $version" &&
    pass "the about box shows Tarvex Snapmend $version" || fail "the about box does not show the version $version"
kill "$wizard" 2>/dev/null || true

echo "== Desktop integration"
desktop=/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" && pass "desktop-file-validate $desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" &&
    pass "appstreamcli validate" || fail "appstreamcli validate"
# desktop-file-utils' trigger registers the entry for its types: "Open with" offers it.
for type in application/x-raw-disk-image application/x-cd-image; do
    grep -q "^$type=.*$app_id.desktop" /usr/share/applications/mimeinfo.cache &&
        pass "disk images ($type) open with Snapmend" || fail "$type is not registered for $app_id.desktop"
done
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
for size in 16 22 24 32 48 64 128 256; do
    got=$(identify -format '%wx%h' "/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" 2>/dev/null || echo none)
    [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon $icon is $got"
done
for page in snapmend snapmend-cli upkeeper; do
    where=$(man -w "$page" 2>/dev/null || true)
    [ "$where" = "/usr/share/man/man1/$page.1.gz" ] && pass "man -w $page: $where" || fail "man -w $page gave '$where'"
done

echo "== Removing the package"
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -o DPkg::Lock::Timeout=600 snapmend
installed=0
left=0
while read -r path; do
    # Folders the system shares with other packages (/, /usr/share/man/man1, ...) stay.
    if [ "$path" != "/." ] && [ -e "$path" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
        fail "left behind after removal: $path"
        left=$((left + 1))
    fi
done < "$work/package-files.txt"
state=$(dpkg-query -W -f='${Status}' snapmend 2>/dev/null || true)
[ -z "$state" ] || [ "${state% not-installed}" != "$state" ] || fail "dpkg still lists snapmend as '$state'"
[ "$left" -eq 0 ] && pass "apt-get remove left none of the $(wc -l < "$work/package-files.txt") paths of the package"

if [ "$status" -eq 0 ]; then echo "== The installed package passed every check."; else echo "== The installed package failed (see FAIL above)." >&2; fi
exit "$status"
