#!/usr/bin/env bash
# Builds an optimised scan_bench and compares the source scan of a generated
# tree of 100,000 files in 5,000 folders (kept in $BENCH_DIR between runs)
# with find | awk summing the same sizes. Extra arguments go to scan_bench
# (--rounds N).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/tmp/vk-scan-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_SANITIZE=OFF -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target scan_bench -j3
"$BUILD/bench/scan_bench" "$@" "$WORK"
