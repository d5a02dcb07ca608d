#!/usr/bin/env bash
# Builds an optimised zip_bench and compares one archive of ours (deflate
# level 6, and AES-256) with `zip -r -6` and `7z a -tzip -mx=5` on a generated
# corpus of about 200 MB (kept in $BENCH_DIR between runs).
# Extra arguments go to zip_bench (--rounds N, --buffer KiB).
# Exit status 1 when our plain archive took more than 10% longer than zip -6.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/tmp/vk-zip-bench}
for tool in zip 7z; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs zip and p7zip-full)" >&2; exit 2; }
done
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_SANITIZE=OFF -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target zip_bench -j3
corpus=()
[ -d "$WORK/corpus" ] || corpus=(--make-corpus 200)
"$BUILD/bench/zip_bench" "${corpus[@]}" "$@" "$WORK/corpus" "$WORK/out"
