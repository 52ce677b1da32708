#!/bin/bash
# Installs what is needed, builds everything and runs every test:
#   0. the layer check: no layer includes, or needs a symbol of, a layer above it;
#   1. the normal build: all tests (window, screen and key tests against an X server of
#      their own) and a short run of every benchmark;
#   2. an ASan + UBSan build with clang (whose UBSan also checks calls through function
#      pointers of another type) of what it runs alone: the heap, runtime, value-type, list,
#      library, node-class and listener, composition-engine and process-entry tests (against an X
#      server of their own, so that the window, panel and screen tests run too), and the fuzz
#      targets, each run over its seed corpus and regression inputs (tools/fuzz.sh fuzzes open-ended);
#   3. a ThreadSanitizer build of the dispatch, runtime, composition-engine and process-entry
#      tests, of the solid-geometry tests, which read shared meshes back from several
#      threads at once, and of the text-rendering tests, whose image cache is shared by threads.
# The two sanitizer trees are built in the background, with the time the stages before them leave.
set -eu
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
jobs=$(nproc)
# Each stage's heading gives the seconds spent so far.
stage() { echo "== $* (at ${SECONDS} s)"; }

./tools/install-packages.sh

# The optimised trees keep line tables only (file and line in every stack a sanitizer or a
# debugger prints): full debug information doubles what the compiler and the linker write.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

configure() {  # build-dir extra-cmake-args...
    local dir=$1; shift
    mkdir -p "$dir"
    cmake -S . -B "$dir" -G Ninja "$@" > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; exit 1; }
}
export -f configure

# The sanitizer trees are built in the background while the tests run, at the idle scheduling
# class: they get only the processor time the tests leave, so no test waits for them, and a stage
# that needs a tree waits until it is built. Where the idle class can't be had, at the lowest
# priority.
idle="chrt --idle 0"
$idle true 2> /dev/null || idle="nice -n 19"
background=()
signal_builds() {  # signal...: sends each to every background build
    local group signal
    for group in "${background[@]}"; do
        for signal in "$@"; do kill "-$signal" -- "-$group" 2> /dev/null || true; done
    done
}
trap 'signal_builds TERM CONT' EXIT
build_in_background() {  # log-file command-line: sets built_by to the job
    setsid $idle bash -c "set -eu; $2" > "$1" 2>&1 < /dev/null &
    built_by=$!
    background+=("$built_by")
}
wait_for_build() {  # job log-file
    wait "$1" || { cat "$2"; echo "the build logged above failed" >&2; exit 1; }
    tail -n 1 "$2"
}

stage "layers"
./tools/check-layers.sh

stage "normal build"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}"
cmake --build build -j "$jobs"
./tools/check-layers.sh build

# ASan + UBSan with clang (whose UBSan also checks calls through function pointers of another
# type), unoptimised, with line tables only; then, once it is built, ThreadSanitizer, at -O1 (which
# the sanitizer runs well at, and which builds in less time than -O2). Of the platform, value-type
# and library tests, the thread-sanitizer tree builds only the files of the suites run below.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build-asan/CMakeCache.txt; then
    rm -rf build-asan  # made by another compiler
fi
mkdir -p build-asan build-tsan
rm -f build-asan/.built
build_in_background build-asan/build.log "
    trap 'touch build-asan/.built' EXIT
    CC=clang CXX=clang++ configure build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 \\
        -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DZEL_SANITIZE=address -DZEL_BUILD_APP=ON -DZEL_BUILD_BENCHMARKS=OFF \\
        -DZEL_BUILD_FUZZERS=ON
    cmake --build build-asan -j $jobs --target test_framework test_type test_library test_node test_composition \\
        test_runtime zel_fuzzers"
asan_build=$built_by
build_in_background build-tsan/build.log "
    while [ ! -e build-asan/.built ]; do sleep 1; done
    configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO='-O1 -g1 -DNDEBUG' \\
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -g1 -DNDEBUG' -DZEL_SANITIZE=thread -DZEL_BUILD_APP=ON \\
        -DZEL_BUILD_BENCHMARKS=OFF \\
        -DZEL_TEST_FILES='platform/DispatchTest.cpp;platform/TriggerSetTest.cpp;type/SolidGeometryTest.cpp;library/ImageTextTest.cpp'
    cmake --build build-tsan -j $jobs --target test_framework test_platform test_composition test_runtime test_type \\
        test_library"
tsan_build=$built_by

stage "tests"
./tools/with-xserver.sh ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 -E '^Application\.Limits$'
# The limits scenarios time a quit that frees some 1.6 million values, within the 1.5 s the program
# waits for its composition to stop; even a build at the idle class, whose memory traffic slows
# that, would make it fail at times: the builds stop while they run.
signal_builds STOP
ctest --test-dir build --output-on-failure --timeout 600 -R '^Application\.Limits$'
signal_builds CONT
stage "benchmarks (short run)"
# Benchmarks of a fixed number of iterations run two of them here (ZEL_BENCH_SHORT).
for b in build/bench/bench_*; do
    [ -x "$b" ] || continue
    # A benchmark that hangs fails the run instead of holding it up.
    ZEL_BENCH_SHORT=1 timeout 300 "$b" --benchmark_min_time=0.01 > /dev/null ||
        { echo "$b failed (status $?)" >&2; exit 1; }
done

stage "address and undefined-behaviour sanitizers (clang)"
wait_for_build "$asan_build" build-asan/build.log
# clang 14's leak checker misreads the dynamic thread-local blocks that the GL driver's libraries
# leave and crashes; the project's own thread-locals are static and still scanned.
export ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1
# GTK, GLib and fontconfig keep their caches to the end of the process (tools/lsan-gui.supp).
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan-gui.supp"
# A process draws either off screen or on the X server, whichever it starts first: the suites of
# X11 windows and panels run in a process of their own, the rest in another. The test programs
# run side by side, the longest first; the window tests take the X server in turn.
x11_suites='GraphicsWindow*.*:MovieSavePanel.*:WindowText.*:ImageWindow.*:LayerWindow.*:WindowKeys.*:GlContextX11.*'
export x11_suites
./tools/with-xserver.sh ./tools/in-parallel.sh \
    ./build-asan/tests/test_runtime \
    './build-asan/tests/test_library --gtest_filter="-$x11_suites"' \
    './build-asan/tests/test_library --gtest_filter="$x11_suites"' \
    ./build-asan/tests/test_type \
    ./build-asan/tests/test_composition \
    './build-asan/tests/test_node --gtest_filter="$x11_suites"' \
    './build-asan/tests/test_node --gtest_filter="-$x11_suites"' \
    './build-asan/tests/test_framework --gtest_filter="$x11_suites"' \
    './build-asan/tests/test_framework --gtest_filter="-$x11_suites"'
unset LSAN_OPTIONS x11_suites
stage "fuzz targets over their corpus and regression inputs"
ctest --test-dir build-asan -L fuzz --output-on-failure -j "$jobs"
unset ASAN_OPTIONS UBSAN_OPTIONS

stage "thread sanitizer"
wait_for_build "$tsan_build" build-tsan/build.log
# Mesa's software renderer and its LLVM JIT are not built with the sanitizer: their own threads
# and locks are left out wherever a test renders (compositions, the application, the text cache).
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tools/tsan-mesa.supp"
# The process entry's tests run the application; its subprocesses run under the same options. The
# text cache is rendered from several threads at once and swept on a timer. Side by side, the
# longest first.
./tools/in-parallel.sh \
    ./build-tsan/tests/test_composition \
    ./build-tsan/tests/test_runtime \
    ./build-tsan/tests/test_framework \
    "./build-tsan/tests/test_library --gtest_filter='ImageText*'" \
    "./build-tsan/tests/test_type --gtest_filter='SolidGeometry*'" \
    "./build-tsan/tests/test_platform --gtest_filter='Dispatch*:TriggerSet*'"
unset TSAN_OPTIONS

echo "all tests passed (in ${SECONDS} s)"
