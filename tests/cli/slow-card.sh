# Sourced by the end-to-end tests of snapmend-cli: start_slow_card makes a card reader of
# 4 MB/s (nbdkit's rate is in bits per second, the card read through nbdfuse) holding one
# 12 MB BMP, twice what the scan's read-ahead keeps, so that saving it takes a few
# seconds. It writes big.bmp and card.img into the current folder, shows the card as
# $work/mnt/card and adds its clean-up to the caller's undo steps. Uses the caller's
# work, undo and fail.
start_slow_card() {
    command -v nbdkit >/dev/null && command -v nbdfuse >/dev/null ||
        fail "needs nbdkit and nbdfuse (packages nbdkit and libnbd-bin)"
    convert -size 2000x2000 gradient:navy-orange -type TrueColor BMP3:big.bmp
    truncate -s 32K card.img
    cat big.bmp >> card.img
    truncate -s $((($(stat -c %s card.img) / 512 + 64) * 512)) card.img
    mkdir mnt
    nbdkit -f -U "$work/nbd.sock" --filter=rate file card.img rate=32M burstiness=0.1 >nbdkit.log 2>&1 &
    nbdkit_pid=$!
    undo+=('kill "$nbdkit_pid"')
    local waited=0
    until [ -S nbd.sock ]; do
        sleep 0.1; waited=$((waited + 1)); [ "$waited" -lt 100 ] || fail "nbdkit did not start: $(cat nbdkit.log)"
    done
    nbdfuse "$work/mnt/card" "nbd+unix:///?socket=$work/nbd.sock" >nbdfuse.log 2>&1 &
    undo=('fusermount3 -uz "$work/mnt"' "${undo[@]}")
    waited=0
    until dd if=mnt/card of=/dev/null bs=512 count=1 2>/dev/null; do
        sleep 0.1; waited=$((waited + 1)); [ "$waited" -lt 100 ] || fail "nbdfuse did not start: $(cat nbdfuse.log)"
    done
}
