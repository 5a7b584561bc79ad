#!/usr/bin/env bash
# Installs the Debian packages listed in debian-packages.txt (needs root or sudo).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
mapfile -t pkgs < <(sed 's/#.*//; s/[[:space:]]*$//' "$here/debian-packages.txt" | grep -v '^$')
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -o DPkg::Lock::Timeout=600 "${pkgs[@]}"
