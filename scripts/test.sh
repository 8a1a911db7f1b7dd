#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the full suite (GUI and OpenGL tests
# under Xvfb), the tests that need no display again under AddressSanitizer and UBSan, the tests
# that start threads again under ThreadSanitizer, every fuzz target for a minute on its seed
# corpus, and the Windows program's tests under Wine.
# JOBS=N limits the parallel builds and tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run test
# A fresh run's build trees take about 3 GB and the tests write files of up to 75 MB: on a fuller disk
# the tests fail at their writes, which reads like a fault of theirs.
free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt $((4 * 1024 * 1024)) ]; then
    echo "test: warning: only $((free_kb / 1024)) MB free on this disk; a whole run needs about 4 GB" >&2
fi
bash scripts/build.sh
# The tools were installed just now: a test that misses one fails instead of skipping.
export VELLMARK_REQUIRE_TOOLS=1

echo "test: the companion loads no Qt, ICU or GLib"
if ldd build/vellmark-meta | grep -E "libQt6|libicu|libglib"; then
    echo "test: vellmark-meta loads Qt, ICU or GLib" >&2
    exit 1
fi

# The codec, the file layer, the metadata stack and the companion are plain C++: none of their sources
# includes a Qt header, and together they compile and link into the companion with no Qt in sight.
meta_sources=(src/exif/*.cpp src/geometry/*.cpp src/platform/*_posix.cpp src/platform/posix_folder.cpp src/platform/path_text.cpp
    src/platform/wildcard.cpp src/platform/rewrite_failures.cpp src/cli/*.cpp)
# The libraries' own lists name the metadata sources of core and utils.
for library in vellmark_utils vellmark_meta vellmark_geo; do
    while IFS= read -r source; do
        meta_sources+=("src/$source")
    done < <(sed -n "/^\(add_library\|vellmark_plain_library\)($library\( STATIC\)\?\$/,/)/p" src/CMakeLists.txt |
        grep -o '[a-z_]*/[a-z_0-9]*\.cpp')
done
echo "test: no source of the codec, the file layer, the metadata stack or the companion includes Qt"
meta_files=("${meta_sources[@]}")
for source in "${meta_sources[@]}"; do
    [ -f "${source%.cpp}.h" ] && meta_files+=("${source%.cpp}.h")
done
if grep -n -E '^\s*#\s*include\s*<Q' "${meta_files[@]}"; then
    echo "test: these sources include Qt headers" >&2
    exit 1
fi
echo "test: the companion and the stack under it link without Qt"
plain=$(mktemp -d)
# Compiles the sources with COMPILER into objects in FOLDER, all cores at once (one compiler call for all
# of them would take a core for a minute and more): compile_plain COMPILER FOLDER SOURCES...
compile_plain() {
    local compiler=$1 folder=$2
    shift 2
    mkdir -p "$folder"
    printf '%s\0' "$@" | COMPILER=$compiler FOLDER=$folder xargs -0 -n 1 -P "${JOBS:-$(nproc)}" bash -c \
        'exec "$COMPILER" -std=c++17 -Wall -Wextra -Isrc -c "$0" -o "$FOLDER/${0//\//_}.o"'
}
compile_plain g++ "$plain/linux" "${meta_sources[@]}"
g++ -o "$plain/vellmark-meta" "$plain"/linux/*.o -lpcre2-8 -lexpat -pthread
"$plain/vellmark-meta" info tests/data/gps_mm.jpg >/dev/null
compile_plain x86_64-w64-mingw32-g++-posix "$plain/windows" src/exif/*.cpp src/geometry/*.cpp \
    src/platform/*_windows.cpp src/platform/windows_paths.cpp src/platform/windows_writes.cpp \
    src/platform/path_text.cpp src/platform/wildcard.cpp src/platform/rewrite_failures.cpp
x86_64-w64-mingw32-g++-posix -shared -o "$plain/plain.dll" "$plain"/windows/*.o -lshell32
rm -rf "$plain"

export QT_QPA_PLATFORM=xcb
# Each GUI test starts an X server of its own (tests/own_display.sh).
(cd build && ctest --output-on-failure -j"${JOBS:-$(nproc)}")

# Builds DIR with OPTION on, and checks that every test in it carries each symbol pattern: a build dir
# configured without the option would run the same tests uninstrumented and pass.
sanitized_build() {
    local dir=$1 option=$2 binary pattern symbols
    shift 2
    BUILD_DIR=$dir bash scripts/build.sh "-D$option=ON" -DVELLMARK_BENCH=OFF
    if ! grep -qx "$option:BOOL=ON" "$dir/CMakeCache.txt"; then
        echo "test: $dir is not configured with $option=ON" >&2
        exit 1
    fi
    for binary in "$dir"/test_*; do
        # Whole output first: grep -q stops reading early, and nm's broken pipe would fail the pipeline.
        symbols=$(nm "$binary")
        for pattern in "$@"; do
            if ! grep -q "$pattern" <<<"$symbols"; then
                echo "test: $binary is not built with $option (no${pattern%\$})" >&2
                exit 1
            fi
        done
    done
}

echo "test: sanitizer build (address, undefined) of the tests that need no display"
sanitized_build build-asan VELLMARK_SANITIZE ' __asan_init$' ' __ubsan_handle_'
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -L logic -j"${JOBS:-$(nproc)}")

# The tests that start threads, under ThreadSanitizer. Qt and the GL driver are not instrumented:
# tests/tsan.supp lists what of theirs the sanitizer cannot judge; any report in our code fails.
echo "test: thread-sanitizer build of the tests that start threads"
sanitized_build build-tsan VELLMARK_TSAN ' __tsan_init$'
# A report makes the test exit with 66 at its end; forks that start threads (QProcess) are allowed.
# No lock-order checks: the X display lock, locked and unlocked on paths the sanitizer pairs wrongly,
# looks held forever and overflows its table of held locks.
(cd build-tsan && TSAN_OPTIONS="suppressions=$PWD/../tests/tsan.supp die_after_fork=0 detect_deadlocks=0" \
    ctest --output-on-failure -L threads -j"${JOBS:-$(nproc)}")

# Every fuzz target for 60 seconds on its seed corpus, all at once, while the Windows stage builds: a
# fuzzer takes one core, the cross-build the others, and the build outlasts the minute.
echo "test: fuzz targets, 60 s each, beside the Windows build"
if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELLMARK_FUZZ=ON -DVELLMARK_TESTS=OFF -DVELLMARK_BENCH=OFF >/dev/null
fi
cmake --build build-fuzz --target fuzzers -j"${JOBS:-$(nproc)}"
pids=()
names=()
for source in fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    name=${name#fuzz_}
    FUZZ_NO_BUILD=1 FUZZ_RUNS_DIR=build-fuzz/ci-runs bash scripts/fuzz.sh "$name" 60 &
    pids+=($!)
    names+=("$name")
done
# A failed Windows stage ends the script, and the fuzzers with it (each is a child of its fuzz.sh).
trap 'for pid in "${pids[@]}"; do pkill -P "$pid"; kill "$pid"; done 2>/dev/null || true' EXIT

echo "test: the Windows program, built with mingw-w64 and run under Wine"
bash scripts/test_windows.sh

failed=()
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed+=("${names[$i]}")
done
trap - EXIT
if [ ${#failed[@]} -ne 0 ]; then
    echo "test: fuzz targets failed: ${failed[*]}" >&2
    exit 1
fi
