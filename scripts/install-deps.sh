#!/usr/bin/env bash
# Installs the Debian packages listed in debian-packages.txt (needs root or sudo), without
# the packages they only recommend: the list names everything that is used, so a machine
# set up with APT::Install-Recommends "false" works as well as any other.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
mapfile -t pkgs < <(sed 's/#.*//; s/[[:space:]]*$//' "$here/debian-packages.txt" | grep -v '^$')
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${pkgs[@]}"
