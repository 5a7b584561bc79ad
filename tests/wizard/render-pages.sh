#!/bin/sh
# Renders every page of the wizard to PNG under Xvfb, walking it over a FAT card made
# by scripts/make-demo-image.sh.
#
#   tests/wizard/render-pages.sh BUILDDIR OUTDIR [LANGUAGE]   (LANGUAGE: 9, 7, 10, 12)
set -eu
build=$1
out=$2
language=${3:-9}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/../../scripts/make-demo-image.sh" --fat "$work/card" >/dev/null
mkdir -p "$out" "$work/runtime"
chmod 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/tests/wizard/wizard_screens" "$out" "$work/card/demo-fat.img" "$language" "$here/../../resources/Language"
