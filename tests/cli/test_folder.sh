# Sourced by the command-line test scripts: a private work folder for one case, entered,
# removed when the script ends, after the steps a case adds to `undo` (a mount, a daemon).
# Call: work_folder NAME.
undo=()
cleanup() {
    local step
    for step in "${undo[@]}"; do eval "$step" || true; done
    rm -rf "$work"
}

work_folder() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    trap cleanup EXIT
    cd "$work"
}

fail() { echo "FAIL: $*" >&2; exit 1; }
