#!/usr/bin/env bash
# Builds an optimised viewer_bench and times opening a generated 50 MB run log
# in the text viewer against `wc -l` on the same file.
# Arguments: [work folder] [rounds].
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_SANITIZE=OFF -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target viewer_bench -j3
mkdir -p "${1:-/tmp/vk-viewer-bench}"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD/bench/viewer_bench" "${1:-/tmp/vk-viewer-bench}" "${2:-5}"
