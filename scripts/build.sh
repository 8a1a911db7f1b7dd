#!/usr/bin/env bash
# Configures and builds Vellmark into build/ (or $BUILD_DIR), with $JOBS parallel jobs (all cores by
# default). The arguments are CMake options (-DNAME=VALUE); the build dir remembers the last ones with
# the compilers, and other ones configure it afresh, so no option is silently kept or ignored.
# $TARGETS, when set, names the targets to build (default: all of them).
# The companion is built against a static Qt Core (scripts/companion_qt.sh) unless the options name
# VELLMARK_STATIC_QT_CORE themselves (empty: the system's shared Qt Core).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
case " $* " in
*" -DVELLMARK_STATIC_QT_CORE="*) ;;
*)
    if prefix=$(bash scripts/companion_qt.sh); then
        set -- "$@" "-DVELLMARK_STATIC_QT_CORE=$prefix"
    else
        echo "build: no static Qt Core, so the companion links the system's shared one (slower to start)" >&2
        set -- "$@" "-DVELLMARK_STATIC_QT_CORE="
    fi
    ;;
esac
stamp="$BUILD_DIR/.vellmark-configure"
wanted=$(printf '%q\n' "CC=${CC:-}" "CXX=${CXX:-}" "$@")
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
    cmake --fresh -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
    printf '%s\n' "$wanted" >"$stamp"
fi
read -ra targets <<<"${TARGETS:-}"
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" ${TARGETS:+--target "${targets[@]}"}
