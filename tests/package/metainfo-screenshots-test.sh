#!/usr/bin/env bash
# Every screenshot the AppStream data names is one of the pictures in docs/screenshots
# (published under the web site's screenshots/ folder), with the size the data gives.
#
#   metainfo-screenshots-test.sh METAINFO SCREENSHOT_DIR
set -euo pipefail
metainfo=$1 pictures=$2
status=0 count=0
while read -r width height url; do
    count=$((count + 1))
    file=$pictures/$(basename "$url")
    if [ ! -f "$file" ]; then
        echo "FAIL: $url names no picture in $pictures" >&2
        status=1
        continue
    fi
    got=$(identify -format '%wx%h' "$file")
    [ "$got" = "${width}x${height}" ] || { echo "FAIL: $file is $got, the data says ${width}x${height}" >&2; status=1; }
done < <(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\([^<]*\)</image>.*|\1 \2 \3|p' "$metainfo")
[ "$count" -gt 0 ] || { echo "FAIL: $metainfo names no screenshot" >&2; status=1; }
[ "$status" -eq 0 ] && echo "$count screenshots, all in $pictures with their sizes"
exit "$status"
