#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the full suite (GUI and OpenGL tests
# under Xvfb), then the tests that need no display again under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

echo "test: syntax check of the Windows platform layer"
x86_64-w64-mingw32-g++-posix -std=c++17 -fsyntax-only -Wall -Wextra -Isrc src/platform/shell_windows.cpp

export QT_QPA_PLATFORM=xcb
(cd build && xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j"$(nproc)")

echo "test: sanitizer build (address, undefined) of the tests that need no display"
BUILD_DIR=build-asan bash scripts/build.sh -DVELLMARK_SANITIZE=ON -DVELLMARK_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -L logic -j"$(nproc)")
