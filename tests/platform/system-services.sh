# The system services of a desktop, for the tests and benchmarks of device access as an
# unprivileged user: sourced by udisks2_test.sh and the device-list benchmark. Needs root.
# Starts what is missing of a system D-Bus, systemd-udevd, polkitd and udisksd and stops
# (by process id) only what it started; installs and removes a polkit rule for $user;
# detaches the loop devices listed in $loops. The caller sets $user (and may set $label).

fail() { echo "FAIL: $*" >&2; exit 1; }

user=${user:-nobody}
[ "$(id -u)" -eq 0 ] || fail "needs root (to start the system services and install a polkit rule)"
for tool in dbus-daemon dbus-send udevadm udisksctl pkcheck setpriv runuser losetup mkfs.fat mcopy convert python3 flock; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/debian-packages.txt)"
done
udevd=/lib/systemd/systemd-udevd
polkitd=/usr/lib/polkit-1/polkitd
udisksd=/usr/libexec/udisks2/udisksd
for program in "$udevd" "$polkitd" "$udisksd"; do
    [ -x "$program" ] || fail "$program is missing (see scripts/debian-packages.txt)"
done

# One test at a time on this machine: they share the system bus and its services.
mkdir -p /run/lock
exec 9>/run/lock/snapmend-udisks2-test.lock
flock -w 1200 9 || fail "another udisks2 test holds the lock"

work=$(mktemp -d "${TMPDIR:-/tmp}/snapmend-udisks2.XXXXXX")
chmod 755 "$work"
# The user's own home and runtime folder (as_user).
mkdir -p "$work/home" "$work/runtime"
chown "$user" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
started=()       # process ids of the services this test started
started_bus=""
rule=""
loops=()
subject=""

cleanup() {
    set +e
    [ -n "$subject" ] && kill "$subject" 2>/dev/null
    [ -n "$rule" ] && rm -f "$rule"
    for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null; done
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        pid=${started[i]}
        kill "$pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
    done
    # A bus stopped by a signal leaves its socket and pid file behind.
    [ -n "$started_bus" ] && rm -f /run/dbus/system_bus_socket /run/dbus/pid
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

udev_answers() { udevadm control --ping >/dev/null 2>&1; }

bus_has() {
    dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null |
        grep -q 'boolean true'
}

wait_for() {   # wait_for SECONDS COMMAND...
    local limit=$1; shift
    for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
    return 1
}

start_services() {
    if ! dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames >/dev/null 2>&1; then
        # A bus killed earlier leaves its socket and pid file behind.
        rm -f /run/dbus/system_bus_socket /run/dbus/pid
        mkdir -p /run/dbus
        started_bus=$(dbus-daemon --system --fork --print-pid)
        started+=("$started_bus")
    fi
    if ! udev_answers; then
        "$udevd" >"$work/udevd.log" 2>&1 &
        started+=($!)
        wait_for 10 udev_answers || fail "systemd-udevd does not answer"
    fi
    if ! bus_has org.freedesktop.PolicyKit1; then
        "$polkitd" --no-debug >"$work/polkitd.log" 2>&1 &
        started+=($!)
        wait_for 10 bus_has org.freedesktop.PolicyKit1 || fail "polkitd did not come up"
    fi
    if ! bus_has org.freedesktop.UDisks2; then
        "$udisksd" >"$work/udisksd.log" 2>&1 &
        started+=($!)
        wait_for 15 bus_has org.freedesktop.UDisks2 || { cat "$work/udisksd.log" >&2; fail "udisksd did not come up"; }
    fi
    udevadm trigger --subsystem-match=block --action=change
    udevadm settle
    # A process of the user, for asking polkit what that user may do.
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups sleep 3600 &
    subject=$!
}

# authorized ACTION: polkit grants the user ACTION now.
authorized() { pkcheck --action-id "$1" --process "$subject" >/dev/null 2>&1; }

# grant ACTION...: the rule file that lets the user do these udisks2 actions without a
# password; it replaces an earlier one.
grant() {
    [ -n "$rule" ] && rm -f "$rule"
    rule=/etc/polkit-1/rules.d/49-snapmend-test-$$.rules
    local list
    list=$(printf '"%s",' "$@")
    cat >"$rule" <<EOF
// Installed by a Snapmend test for the duration of the test; removed when it ends.
polkit.addRule(function(action, subject) {
    if (subject.user == "$user" && [${list%,}].indexOf(action.id) >= 0)
        return polkit.Result.YES;
});
EOF
    for action in "$@"; do
        wait_for 10 authorized "$action" || fail "polkit does not take the rule for $action"
    done
}

revoke() {
    rm -f "$rule"
    rule=""
    wait_for 10 bash -c "! pkcheck --action-id org.freedesktop.udisks2.open-device --process $subject >/dev/null 2>&1" ||
        fail "polkit still grants open-device after the rule was removed"
}

as_user() { runuser -u "$user" -- env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" "$@"; }

# The user attaches the image read-only, as desktop users do; prints the loop device
# (the caller adds it to $loops, which a command substitution cannot).
attach_card() {   # attach_card [IMAGE [LABEL]]
    local image=${1:-$work/card.img} want=${2:-$label}
    local out loop
    out=$(as_user udisksctl loop-setup -r -f "$image" --no-user-interaction) ||
        fail "udisksctl loop-setup as $user failed: $out"
    loop=$(sed -n 's/.* as \(\/dev\/loop[0-9]*\)\.$/\1/p' <<<"$out")
    [ -n "$loop" ] || fail "no loop device in: $out"
    udevadm settle
    wait_for 15 bash -c "udisksctl info -b $loop | grep -q 'IdLabel: *$want'" ||
        { losetup -d "$loop"; fail "udisks2 does not report the label of $loop"; }
    echo "$loop"
}

user_copy() {   # the program where the user may run it (the build tree may be private)
    cp "$1" "$work/$(basename "$1")"
    chmod 755 "$work/$(basename "$1")"
    echo "$work/$(basename "$1")"
}

