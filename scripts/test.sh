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
