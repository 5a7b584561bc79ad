# Sourced by the command-line test scripts: a private work folder for one case, entered,
# removed when the script ends, after the steps a case adds to `undo` (a mount, a daemon).
# Call: work_folder NAME. Also: fail MESSAGE, and expect_exit CODE COMMAND... .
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

# expect_exit CODE COMMAND...: runs the command, stdout to out.txt, stderr to err.txt.
expect_exit() {
    local want=$1; shift
    local got=0
    "$@" >out.txt 2>err.txt </dev/null || got=$?
    [ "$got" -eq "$want" ] || { cat out.txt err.txt >&2; fail "'$*' exited $got, expected $want"; }
}
