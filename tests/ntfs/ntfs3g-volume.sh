# Sourced by the scripts that write NTFS volumes through the real driver: a fresh volume
# mounted with ntfs-3g over FUSE (as root) in a private work folder, and taken down again
# on the way out, whatever happens.
#   ntfs3g_begin WORKPARENT   makes $work (removed on exit) and $mnt in it
#   ntfs3g_mount IMAGE        mkntfs (4 KiB clusters) and mount at $mnt
#   ntfs3g_unmount            unmount and wait until ntfs-3g has written everything
work=""
mnt=""
ntfs3g_pid=""

ntfs3g_cleanup() {
    if [ -n "$ntfs3g_pid" ]; then
        fusermount -u "$mnt" 2>/dev/null || true
        wait "$ntfs3g_pid" 2>/dev/null || true
    fi
    [ -z "$work" ] || rm -rf "$work"
}

ntfs3g_begin() {
    work=$(mktemp -d "$1/ntfs-work.XXXXXX")
    mnt=$work/mnt
    mkdir -p "$mnt"
    trap ntfs3g_cleanup EXIT
}

ntfs3g_mount() {
    mkntfs -F -Q -q -c 4096 "$1" 2>>"$work/tools.log"
    ntfs-3g -o no_detach "$1" "$mnt" 2>>"$work/tools.log" &
    ntfs3g_pid=$!
    for _ in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.1; done
    mountpoint -q "$mnt"
}

ntfs3g_unmount() {
    fusermount -u "$mnt"
    wait "$ntfs3g_pid"
    ntfs3g_pid=""
}
