#!/usr/bin/env bash
# Configures and builds Vellmark into build/ (or $BUILD_DIR), with $JOBS parallel jobs (all cores by
# default). The arguments are CMake options (-DNAME=VALUE); the build dir remembers the last ones with
# the compilers, and other ones configure it afresh, so no option is silently kept or ignored.
# $TARGETS, when set, names the targets to build (default: all of them).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
stamp="$BUILD_DIR/.vellmark-configure"
wanted=$(printf '%q\n' "CC=${CC:-}" "CXX=${CXX:-}" "$@")
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
    cmake --fresh -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
    printf '%s\n' "$wanted" >"$stamp"
fi
read -ra targets <<<"${TARGETS:-}"
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" ${TARGETS:+--target "${targets[@]}"}
