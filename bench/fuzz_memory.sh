#!/bin/sh
# Peak resident memory of each fuzz target after about 1,000 and after 10,000 inputs (its seed corpus,
# then inputs of its own making, with a fixed seed), as libFuzzer reports it, run as scripts/fuzz.sh
# runs it, again with AddressSanitizer's quarantine of freed memory switched off, and once more without
# its record of every allocation's call stack either: a target that keeps something of every input
# grows with the count in all three, while the quarantine stops at its size (256 MB) and the stack
# record grows only with the distinct call stacks the inputs reach. Needs the targets built by
# scripts/fuzz.sh (fuzz-build/).
#
# usage: bench/fuzz_memory.sh [TARGET...]
set -e
cd "$(dirname "$0")/.."
targets=${*:-"fuzz_snackfile fuzz_picturefile fuzz_propertytexts fuzz_settings fuzz_clivalues"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The peak resident memory in MB of a run of 10,000 inputs: after about 1,000 (libFuzzer's last report
# up to its 1,024th input) and at the end.
peaks() {
    rm -rf "$work/new" && mkdir "$work/new"
    ./fuzz-build/fuzz/"$target" -runs=10000 -seed=1 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/new" "$corpus" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    early=$(awk '/^#[0-9]+\t/ { n = substr($1, 2) + 0; if (n <= 1024 && match($0, /rss: [0-9]+Mb/))
                 rss = substr($0, RSTART + 5, RLENGTH - 7) } END { print rss }' "$work/log")
    echo "$early | $(sed -n 's/^stat::peak_rss_mb: *//p' "$work/log")"
}
printf '| Target | 1,000 inputs | 10,000 inputs | 1,000, no quarantine | 10,000, no quarantine |'
printf ' 1,000, neither | 10,000, neither |\n'
printf '|---|---:|---:|---:|---:|---:|---:|\n'
for target in $targets; do
    case $target in
    fuzz_snackfile) corpus=fuzz/corpus ;;
    *) corpus=fuzz/corpus-${target#fuzz_} ;;
    esac
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    with=$(peaks)
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:quarantine_size_mb=0
    without=$(peaks)
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:quarantine_size_mb=0:malloc_context_size=0
    neither=$(peaks)
    echo "| \`$target\` | $with | $without | $neither |"
done
