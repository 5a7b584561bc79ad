#!/usr/bin/env bash
# The engine's folders include only what lies below them, and none of them (nor the
# command-line tool) includes Qt:
#   platform/ <- engine/ <- carving/ <- fat/, ntfs/, exfat/ <- sources/ <- cli/ and the Qt front end
# engine/ knows drivers only through its own interfaces; sources/ is the one place that
# knows the concrete ones. Calls to the operating system stay in platform/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
status=0

# folder, then the folders it may include from
check() {
    local folder=$1; shift
    local allowed="$*" file line target
    [ -d "$root/$folder" ] || return 0
    while IFS= read -r -d '' file; do
        while IFS= read -r line; do
            target=${line#*\"}
            target=${target%%/*}
            if [[ " $allowed " != *" $target "* ]]; then
                echo "${file#$root/}: includes $target/ (${line})"
                status=1
            fi
        done < <(grep -E '^#include "[a-z]+/' "$file" || true)
        if grep -qE '^#include <Q' "$file"; then
            echo "${file#$root/}: includes Qt"
            status=1
        fi
        if [ "$folder" != platform ] && [ "$folder" != cli ] &&
            grep -qE '^#include <(unistd|fcntl|dirent|termios|signal)\.h>|^#include <(sys|linux)/|^#include <windows\.h>' "$file"; then
            echo "${file#$root/}: calls the operating system outside platform/"
            status=1
        fi
    done < <(find "$root/$folder" -name '*.h' -print0 -o -name '*.cpp' -print0)
}

check platform platform
check engine engine platform
check carving carving engine platform
check fat fat carving engine platform
check ntfs ntfs carving engine platform
check exfat exfat carving engine platform
check sources sources fat ntfs exfat carving engine platform
check cli cli sources fat ntfs exfat carving engine platform
[ "$status" -eq 0 ] && echo "layering: every include goes downwards"
exit "$status"
