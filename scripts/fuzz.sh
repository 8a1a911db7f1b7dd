#!/usr/bin/env bash
# Builds one libFuzzer target with clang into build-fuzz/ and runs it for SECONDS on a copy of its
# seed corpus. Exits non-zero when the target crashes; the crashing input is kept under
# build-fuzz/runs/NAME/artifacts/.
#   scripts/fuzz.sh NAME SECONDS       NAME as in fuzz/fuzz_NAME.cpp, e.g. exif_reader
#   FUZZ_WORKERS=N                     run N fuzzing processes (libFuzzer's fork mode)
#   FUZZ_NO_BUILD=1                    skip the build step (the caller built every target)
#   FUZZ_RUNS_DIR=DIR                  where runs keep their corpus, log and artifacts
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
    echo "usage: $0 NAME SECONDS" >&2
    exit 2
fi
name=${1#fuzz_}
seconds=$2
source_file=fuzz/fuzz_$name.cpp
if [ ! -f "$source_file" ]; then
    echo "fuzz: no target $source_file" >&2
    exit 2
fi
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DVELLMARK_FUZZ=ON -DVELLMARK_TESTS=OFF -DVELLMARK_BENCH=OFF >/dev/null
    fi
    cmake --build "$BUILD_DIR" --target "fuzz_$name" -j"${JOBS:-$(nproc)}"
fi

run_dir=${FUZZ_RUNS_DIR:-$BUILD_DIR/runs}/$name
rm -rf "$run_dir"
mkdir -p "$run_dir/artifacts"
cp -r "fuzz/corpus/$name" "$run_dir/corpus"
args=(-max_total_time="$seconds" -artifact_prefix="$run_dir/artifacts/" -print_final_stats=1)
# A target's own options, from its "// fuzz-options:" line (for example a larger -max_len).
read -r -a own_options <<<"$(sed -n 's|^// fuzz-options: ||p' "$source_file")"
args+=("${own_options[@]}")
if [ -n "${FUZZ_WORKERS:-}" ]; then
    args+=(-fork="$FUZZ_WORKERS")
fi
echo "fuzz: $name for ${seconds}s, log in $run_dir/log"
status=0
"$BUILD_DIR/fuzz_$name" "${args[@]}" "$run_dir/corpus" >"$run_dir/log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ls "$run_dir/artifacts/"* >/dev/null 2>&1; then
    echo "fuzz: $name FAILED (exit $status); last lines of $run_dir/log:" >&2
    tail -n 40 "$run_dir/log" >&2
    ls -l "$run_dir/artifacts" >&2
    exit 1
fi
grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$run_dir/log" | tail -n 2 || true
echo "fuzz: $name clean"
