#!/bin/bash
# Fuzzes the readers of outside data open-ended, for a given time per target.
#   tools/fuzz.sh [-t SECONDS] [-j JOBS] [TARGET...]
# TARGET is a name of fuzz/fuzz_<name>.cpp (value_json, text, url, time, math_expression,
# text_html, base64, image, parameter_file, module_details); all of them without one. Each runs SECONDS (default 60) with JOBS
# worker processes (default 1), starting from its seed corpus; what it learns is kept in
# build-fuzz/corpus/<name>, and an input that fails lands in build-fuzz/findings/<name>/.
# Copy a finding into fuzz/regressions/<name>/ once it is mended: the test command runs those.
# The build (clang, ASan + UBSan, coverage everywhere) is its own: build-fuzz, built with
# CMAKE_BUILD_PARALLEL_LEVEL jobs when that is set.
set -eu
cd "$(dirname "$0")/.."
seconds=60
jobs=1
while getopts "t:j:" option; do
    case $option in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j JOBS] [TARGET...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in fuzz/fuzz_*.cpp; do
        name=$(basename "$source" .cpp)
        targets+=("${name#fuzz_}")
    done
fi

build=build-fuzz
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE=address \
    -DZEL_BUILD_FUZZERS=ON -DZEL_FUZZ_COVERAGE=ON -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_BENCHMARKS=OFF \
    -DZEL_BUILD_APP=OFF > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

# clang 14's leak checker misreads the dynamic thread-local blocks of the GL driver's libraries.
export ASAN_OPTIONS=${ASAN_OPTIONS:-intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}
failed=0
for name in "${targets[@]}"; do
    corpus=$build/corpus/$name
    findings=$build/findings/$name
    mkdir -p "$corpus" "$findings"
    echo "== fuzz_$name for $seconds s"
    parallel=()
    if [ "$jobs" -gt 1 ]; then  # worker processes that share the corpus
        parallel=(-fork="$jobs")
    fi
    if ! "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 "${parallel[@]}" \
        -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "fuzz/corpus/$name" \
        > "$findings/log.txt" 2>&1; then
        echo "fuzz_$name failed: see $findings/" >&2
        failed=1
    fi
    tail -n 12 "$findings/log.txt" | grep -E "stat::|ERROR|SUMMARY" || true
done
exit $failed
