#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in the build's own Wine prefix:
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# The cross build's tests run through it (CMAKE_CROSSCOMPILING_EMULATOR). A new prefix is
# made on the first start (about 10 s); prepare-wine.sh makes it before the tests start
# at once.
set -euo pipefail
prefix=${1:?usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]}
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: the programs need neither, and nobody could answer them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64   # Debian 12 keeps wine64 off the PATH
[ -x "$wine" ] || { echo "wine-run.sh: wine64 not found (Debian package wine64)" >&2; exit 1; }
exec "$wine" "$@"
