#!/usr/bin/env bash
# Builds an optimised gzip_bench and compares our gzip files with `gzip -6` on
# a generated corpus of about 200 MB (kept in $BENCH_DIR between runs).
# Extra arguments go to gzip_bench (--rounds N, --buffer KiB).
# Exit status 1 when a file of ours took more than 10% longer than gzip -6.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/tmp/vk-gzip-bench}
command -v gzip >/dev/null || { echo "gzip is missing" >&2; exit 2; }
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_SANITIZE=OFF -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target gzip_bench -j3
corpus=()
[ -d "$WORK/corpus" ] || corpus=(--make-corpus 200)
"$BUILD/bench/gzip_bench" "${corpus[@]}" "$@" "$WORK/corpus" "$WORK/out"
