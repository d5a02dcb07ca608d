#!/usr/bin/env bash
# Clean-up by age of the program next to `find -mtime +N -delete`, on the
# "small" tree of program_bench.sh (100,000 files of 0 to 16 KiB in 5,000
# folders): every round works on fresh copies of the tree in which every
# other file was made 60 days old, and the program (files older than 30
# days) and find delete that half. Rounds alternate between the two; then
# the same jobs once more while VK_BENCH_LOAD busy loops (default: one per
# processor, 0 leaves them out) keep every processor busy. Each figure is
# the median of VK_BENCH_ROUNDS rounds (sync included) with the peak memory
# of the program's runs, printed with the load average before and after.
# Below 1 is faster than find.
# Usage: bench/cleanup_bench.sh [small small10k ...]
# VK_BENCH_BUILD_DIR (default build/bench, built optimised unless
# VK_BENCH_NO_BUILD=1), BENCH_DIR (trees and copies, default
# /tmp/vk-cleanup-bench; a tree there may be a link to a shared one),
# VK_BENCH_ROUNDS (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/tmp/vk-cleanup-bench}
ROUNDS=${VK_BENCH_ROUNDS:-3}
MB=${VK_BENCH_MB:-700}
LOAD=${VK_BENCH_LOAD:-$(nproc)}
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(small)
. bench/program_bench.sh
need_tools find cp iconv python3 /usr/bin/time
build_program
tool_vk=("${run_vk[@]:0:5}" -prompt:quiet)
mkdir -p "$WORK"

cleanup_task() {  # cleanup_task FILE DIR: the files of DIR older than 30 days
  {
    printf '\xff\xfe'
    printf '[Cleanup]\nDirectory=%s\nSubject=0\nMode=1\nTimeCount=30\nUseRecycler=0\nLogFile=1\nLogName=%s\n' \
      "$2" "$WORK/cleanup.log" | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE
  } > "$1"
}
# fresh DIR TREE: a copy of TREE whose files with an even number are 60 days old.
fresh() {
  rm -rf "$1"
  # The tree's contents: a tree that is a link to a shared one stays as it is.
  cp -a "$2/." "$1"
  age_half "$1"
  sync
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in "${trees[@]}"; do
  src="$WORK/tree-$kind"
  make_tree "$kind" "$src"
  rm -f "$WORK"/times_* "$WORK"/rss_* "$WORK"/cpu_* "$WORK"/calls_*
  cleanup_task "$WORK/age.cuj" "$WORK/copy"
  FILES=$(find "$src/" -type f | wc -l)
  round() {
    fresh "$WORK/copy" "$src"
    timed vk_age "${tool_vk[@]}" -clean "$WORK/age.cuj"
    fresh "$WORK/copy" "$src"
    timed find_age find "$WORK/copy" -mtime +30 -delete
    if [ "$LOAD" -gt 0 ]; then
      fresh "$WORK/copy" "$src"
      loaded timed vk_age_loaded "${tool_vk[@]}" -clean "$WORK/age.cuj"
      fresh "$WORK/copy" "$src"
      loaded timed find_age_loaded find "$WORK/copy" -mtime +30 -delete
    fi
  }
  for r in $(seq 1 "$ROUNDS"); do round; done
  traced round
  rm -rf "$WORK/copy"
  echo "== $kind: medians of $ROUNDS alternating rounds"
  report "clean-up by age, half the files" vk_age find_age
  [ "$LOAD" -eq 0 ] || report "under $LOAD busy loops" vk_age_loaded find_age_loaded
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
