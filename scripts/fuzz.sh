#!/bin/sh
# Builds the libFuzzer target with clang, AddressSanitizer and UndefinedBehaviorSanitizer, runs it over
# the seed corpus, then for the given number of seconds of new inputs (default 30).
set -e
cd "$(dirname "$0")/.."
seconds=${1:-30}
CC=clang CXX=clang++ cmake -S . -B fuzz-build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTASTRELL_FUZZ=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build fuzz-build -j"$(nproc)" --target fuzz_snackfile
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fuzzer=./fuzz-build/fuzz/fuzz_snackfile
run() {
    if ! "$fuzzer" "$@" >"$work/log" 2>&1; then
        cat "$work/log"
        mkdir -p fuzz-build/crashes
        cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* fuzz-build/crashes/ 2>/dev/null || true
        echo "fuzz: FAILED (inputs kept in fuzz-build/crashes)"
        exit 1
    fi
    tail -n 2 "$work/log"
}
echo "fuzz: seed corpus"
run -runs=0 fuzz/corpus
echo "fuzz: ${seconds} s of new inputs"
mkdir "$work/new"
run -max_total_time="$seconds" -max_len=8192 -timeout=10 -artifact_prefix="$work/" "$work/new" fuzz/corpus
