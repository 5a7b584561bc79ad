#!/usr/bin/env bash
# Fuzzes every target for a while: a clang build with the sanitizers and libFuzzer in
# build-fuzz/ (SNAPMEND_FUZZ_BUILD_DIR), each target started from its kept inputs in
# fuzz/corpus/<target>/. New interesting inputs go to a scratch folder; what crashes,
# leaks or times out lands in build-fuzz/findings/<target>/ and is reported at the end.
# Keep a finding (renamed after what it found) in fuzz/corpus/<target>/ once it is fixed.
#
#   fuzz/run-fuzzers.sh [SECONDS_PER_TARGET] [TARGET...]     (default 300 s, all targets)
# Needs clang and libclang-rt-14-dev (Debian 12), besides the packages of the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SNAPMEND_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(carving volumes decoders update_list)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSNAPMEND_ENGINE_ONLY=ON -DSNAPMEND_DECODERS=ON -DSNAPMEND_SANITIZE=ON -DSNAPMEND_FUZZ=ON >/dev/null
cmake --build "$build" -j "${SNAPMEND_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/snapmend-fuzz-$target.XXXXXX")
    findings=$build/findings/$target
    mkdir -p "$findings"
    echo "== $target: $seconds s"
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1} \
        "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$scratch" "$root/fuzz/corpus/$target" || status=1
    echo "   corpus grown to $(find "$scratch" -type f | wc -l) new inputs (in $scratch)"
done
if compgen -G "$build/findings/*/*" >/dev/null; then
    echo "== Findings:"
    ls -l "$build"/findings/*/*
    status=1
fi
exit "$status"
