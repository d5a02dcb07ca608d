#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them on a generated corpus of
# about 600 MB (2,000 files of 4 KiB to 1 MiB and a few large ones, half of
# it random; kept in $BENCH_DIR between runs):
#   copy   the copy worker into a new folder vs cp -a and rsync -a
#   gzip   a gzip file per file vs gzip -6
#   zip    one zip archive, plain and AES-256, vs zip -r -6 and 7z a
#   unzip  extracting one zip archive, plain and AES-256, vs unzip -q and 7z x
# Usage: bench/run.sh [copy|gzip|zip|unzip ...] [-- --rounds N --buffer KiB]
# Each prints the medians of alternating rounds and its ratios. Exit status
# 1 when a benchmark missed its limit, 2 when one could not run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/tmp/vk-bench}
names=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do names+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
[ ${#names[@]} -gt 0 ] || names=(copy gzip zip unzip)
for tool in cp rsync gzip zip unzip 7z diff; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 2; }
done
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_SANITIZE=OFF -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target "${names[@]/%/_bench}" -j3
corpus=()
[ -d "$WORK/corpus" ] || corpus=(--make-corpus 600)
status=0
for name in "${names[@]}"; do
  echo "== $name (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
  "$BUILD/bench/${name}_bench" "${corpus[@]}" "$@" "$WORK/corpus" "$WORK/$name" || status=$?
  corpus=()
  [ $status -le 1 ] || exit $status
done
exit $status
