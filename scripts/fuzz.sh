#!/bin/sh
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, runs each
# over its seed corpus, then for the given number of seconds of new inputs (default 30). A target name
# as the second argument runs that one only.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-30}
targets=${2:-"fuzz_snackfile fuzz_picturefile fuzz_propertytexts fuzz_settings fuzz_clivalues fuzz_archive"}
CC=clang CXX=clang++ cmake -S . -B fuzz-build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTASTRELL_FUZZ=ON \
    -DBUILD_TESTING=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build fuzz-build -j"$(nproc)" --target $targets
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The targets end without running their destructors; their temporary folders go with the work folder.
export TMPDIR="$work"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# libFuzzer names what it keeps by the kind of failure (crash-, leak-, timeout-, oom-, slow-unit-...);
# every one of them is kept, whatever its kind.
mkdir -p "$work/artifacts"
run() {
    if ! "$fuzzer" -artifact_prefix="$work/artifacts/" "$@" >"$work/log" 2>&1; then
        cat "$work/log"
        mkdir -p fuzz-build/crashes
        for input in "$work"/artifacts/*; do
            [ -e "$input" ] || continue
            cp "$input" fuzz-build/crashes/
            echo "fuzz: input kept in $(pwd)/fuzz-build/crashes/$(basename "$input")"
        done
        echo "fuzz: $target FAILED"
        exit 1
    fi
    tail -n 2 "$work/log"
}
for target in $targets; do
    fuzzer=./fuzz-build/fuzz/$target
    case $target in
    fuzz_snackfile) corpus=fuzz/corpus ;;
    *) corpus=fuzz/corpus-${target#fuzz_} ;;
    esac
    echo "fuzz: $target, seed corpus"
    run -runs=0 "$corpus"
    echo "fuzz: $target, ${seconds} s of new inputs"
    rm -rf "$work/new" && mkdir "$work/new"
    # libFuzzer's own memory limits (2 GB resident, one allocation at most as much) hold. The time limit
    # for one input is generous, so that a loaded machine never turns a slow input into a failure;
    # a real hang still ends the run.
    run -max_total_time="$seconds" -max_len=8192 -timeout=120 "$work/new" "$corpus"
done
