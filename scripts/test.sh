#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (GUI and GL tests under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -f src/platform/shell_windows.cpp ]; then
    echo "test: syntax check of the Windows platform layer"
    x86_64-w64-mingw32-g++-posix -std=c++17 -fsyntax-only -Wall -Wextra -Isrc src/platform/shell_windows.cpp
fi
cd build
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j"$(nproc)"

# Every fuzz target for 60 seconds on its seed corpus, all at once.
cd ..
echo "test: fuzz targets, 60 s each"
if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELLMARK_FUZZ=ON -DVELLMARK_TESTS=OFF -DVELLMARK_BENCH=OFF >/dev/null
fi
cmake --build build-fuzz --target fuzzers -j"$(nproc)"
pids=()
names=()
for source in fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    name=${name#fuzz_}
    FUZZ_NO_BUILD=1 FUZZ_RUNS_DIR=build-fuzz/ci-runs bash scripts/fuzz.sh "$name" 60 &
    pids+=($!)
    names+=("$name")
done
failed=()
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed+=("${names[$i]}")
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "test: fuzz targets failed: ${failed[*]}" >&2
    exit 1
fi
