#!/usr/bin/env bash
# Installs what building and running need, builds the two programs (no tests, no benchmarks), and
# starts the viewer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
TARGETS="vellmark vellmark-meta" bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display found, starting the viewer under xvfb-run (invisible virtual screen)"
    exec xvfb-run -a -s "-screen 0 1600x1000x24" ./build/vellmark "$@"
fi
exec ./build/vellmark "$@"
