#!/usr/bin/env bash
# Whole runs of the program where the cost per file matters, next to
# `rsync -a` and `cp -a` on the same generated trees:
#   mixed   2,000 files of VK_BENCH_MB megabytes in all, half random bytes,
#           half text, in 280 folders
#   small   100,000 files of 0 to 16 KiB in 5,000 folders
#   flat    100,000 files of 0 to 16 KiB in one folder
#   small10k  10,000 files as "small" in 500 folders, and small50k 50,000
#           in 2,500 (the cost per file against "small")
# Jobs per tree: a first backup into an empty folder (plain copies, the
# task's default MaxLoad=1), the same with "Reduce CPU usage" (MaxLoad=0),
# and the update run with nothing changed; the tools copy into an empty
# folder and rsync updates its copy. Then the first backup, rsync's copy and
# both update runs once more while VK_BENCH_LOAD busy loops (default: one per
# processor, 0 leaves these jobs out) keep the processors busy, with the
# first backup also run with MaxLoad=0, with the very low copy priority
# (-speed:slow) and with both: their processor time against the default's
# shows the share of the busy processors each setting leaves the backup
# (VK_BENCH_SETTINGS=0 leaves these three out: at idle priority a backup of
# 100,000 files beside the loops takes very long).
# With VK_BENCH_STRACE=1 one more round runs every job under strace for the
# system calls per file.
# Every job's time includes the sync of what it wrote. Rounds alternate
# between the jobs; each figure is the median of VK_BENCH_ROUNDS rounds with
# the peak memory (/usr/bin/time) of the program's runs, printed with the
# load average before and after. Below 1 is faster than the tool.
# Usage: bench/file_count_bench.sh [mixed small flat small10k small50k ...]
# VK_BENCH_BUILD_DIR (default build/bench, built optimised unless
# VK_BENCH_NO_BUILD=1; VK_BENCH_GENERATE_ONLY=1 only makes the trees), BENCH_DIR (trees and copies, default
# /tmp/vk-file-count-bench; a tree there may be a link to a shared one),
# VK_BENCH_ROUNDS (default 3), VK_BENCH_MB (700).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/tmp/vk-file-count-bench}
ROUNDS=${VK_BENCH_ROUNDS:-3}
MB=${VK_BENCH_MB:-700}
LOAD=${VK_BENCH_LOAD:-$(nproc)}
SETTINGS=${VK_BENCH_SETTINGS:-1}
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(mixed small flat small10k small50k)
. bench/program_bench.sh
need_tools rsync cp python3 /usr/bin/time
build_program
mkdir -p "$WORK"

if [ "${VK_BENCH_GENERATE_ONLY:-0}" = 1 ]; then
  for kind in "${trees[@]}"; do make_tree "$kind" "$WORK/tree-$kind"; done
  exit 0
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in "${trees[@]}"; do
  src="$WORK/tree-$kind"
  make_tree "$kind" "$src"
  rm -f "$WORK"/times_* "$WORK"/rss_* "$WORK"/cpu_* "$WORK"/calls_*
  rm -rf "$WORK/dst"
  mkdir -p "$WORK/dst"
  FILES=$(find "$src/" -type f | wc -l)
  round() {
    backup_task "$WORK/full1.buj" "$src" "$WORK/dst/vk1" 1
    backup_task "$WORK/full0.buj" "$src" "$WORK/dst/vk0" 0
    # Each first backup follows the removal of its own last copy: removing
    # a large tree leaves the file system busy for a while after its sync,
    # and no tool is to be the only one that pays for it.
    rm -rf "$WORK/dst/vk1"
    timed vk_full "${run_vk[@]}" "$WORK/full1.buj"
    rm -rf "$WORK/dst/cp"
    timed cp-a_full cp -a "$src/." "$WORK/dst/cp"
    rm -rf "$WORK/dst/rsync"
    timed rsync-a_full rsync -a "$src/" "$WORK/dst/rsync/"
    rm -rf "$WORK/dst/vk0"
    timed vk_full_reduce "${run_vk[@]}" "$WORK/full0.buj"
    timed vk_same "${run_vk[@]}" "$WORK/full1.buj"
    timed rsync-a_same rsync -a "$src/" "$WORK/dst/rsync/"
    if [ "$LOAD" -gt 0 ]; then
      rm -rf "$WORK/dst/vk1"
      loaded timed vk_loaded "${run_vk[@]}" "$WORK/full1.buj"
      rm -rf "$WORK/dst/rsync"
      loaded timed rsync-a_loaded rsync -a "$src/" "$WORK/dst/rsync/"
      if [ "$SETTINGS" = 1 ]; then
        rm -rf "$WORK/dst/vk0"
        loaded timed vk_loaded_reduce "${run_vk[@]}" "$WORK/full0.buj"
        rm -rf "$WORK/dst/vk1"
        loaded timed vk_loaded_slow "${run_vk[@]}" -speed:slow "$WORK/full1.buj"
        rm -rf "$WORK/dst/vk0"
        loaded timed vk_loaded_slow_reduce "${run_vk[@]}" -speed:slow "$WORK/full0.buj"
      fi
      loaded timed vk_loaded_same "${run_vk[@]}" "$WORK/full1.buj"
      loaded timed rsync-a_loaded_same rsync -a "$src/" "$WORK/dst/rsync/"
    fi
  }
  for r in $(seq 1 "$ROUNDS"); do round; done
  traced round
  rm -rf "$WORK/dst"
  echo "== $kind ($FILES files): medians of $ROUNDS alternating rounds"
  report "first backup" vk_full rsync-a_full cp-a_full
  report "first backup, Reduce CPU usage (MaxLoad=0)" vk_full_reduce vk_full
  report "no-change update run" vk_same rsync-a_same
  python3 -c "print('%-34s %8.1f us per file' % ('first backup', $(median "$WORK/times_vk_full") * 1e6 / $FILES))"
  python3 -c "print('%-34s %8.1f us per file' % ('no-change update run', $(median "$WORK/times_vk_same") * 1e6 / $FILES))"
  if [ "$LOAD" -gt 0 ]; then
    report "first backup, $LOAD busy loops" vk_loaded rsync-a_loaded
    if [ "$SETTINGS" = 1 ]; then
      # The share of the processor each setting leaves the backup beside the loops: cpu / wall.
      report "  Reduce CPU usage, $LOAD busy loops" vk_loaded_reduce vk_loaded
      report "  copy priority very low (-speed:slow)" vk_loaded_slow vk_loaded
      report "  very low and Reduce CPU usage" vk_loaded_slow_reduce vk_loaded
    fi
    report "no change, $LOAD busy loops" vk_loaded_same rsync-a_loaded_same
  fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
