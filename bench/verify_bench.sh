#!/usr/bin/env bash
# Verify runs of the program next to the tools that read both sides of a
# backup, on the generated trees of program_bench.sh:
#   small   100,000 files of 0 to 16 KiB in 5,000 folders: a plain-copy
#           backup against `diff -r` and `rsync -anc`
#   mixed   2,000 files of VK_BENCH_MB megabytes in all: the same, and one
#           zip archive of the tree against `7z t` and `unzip -t`
# The backups are made once by the program (plain copies; one zip archive)
# and then verified against their tree in alternating rounds; then the same
# jobs once more while VK_BENCH_LOAD busy loops (default: one per processor,
# 0 leaves them out) keep every processor busy. Each figure is the median of
# VK_BENCH_ROUNDS rounds with the peak memory of the program's runs, printed
# with the load average before and after. Below 1 is faster than the tool.
# Usage: bench/verify_bench.sh [small mixed]
# VK_BENCH_JOBS picks jobs by name (default "plain zip"),
# VK_BENCH_BUILD_DIR (default build/bench, built optimised unless
# VK_BENCH_NO_BUILD=1), BENCH_DIR (trees and backups, default
# /tmp/vk-verify-bench; a tree there may be a link to a shared one),
# VK_BENCH_ROUNDS (default 3), VK_BENCH_MB (700).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/tmp/vk-verify-bench}
ROUNDS=${VK_BENCH_ROUNDS:-3}
MB=${VK_BENCH_MB:-700}
LOAD=${VK_BENCH_LOAD:-$(nproc)}
JOBS=" ${VK_BENCH_JOBS:-plain zip} "
want() { [[ $JOBS == *" $1 "* ]]; }
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(small mixed)
. bench/program_bench.sh
need_tools diff rsync 7z unzip iconv python3 /usr/bin/time
build_program
# The program with its settings under WORK, for a tool's task file.
tool_vk=("${run_vk[@]:0:5}" -prompt:quiet)
mkdir -p "$WORK"

verify_task() {  # verify_task FILE BACKUP REFERENCE MODE (0 plain copies, 2 one zip archive)
  {
    printf '\xff\xfe'
    printf '[Verify]\nSource=%s\nDestDir=%s\nOrigin=0\nVerifyMode=%s\nLogFile=1\nLogName=%s\n' \
      "$2" "$3" "$4" "$WORK/verify.log" | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE
  } > "$1"
}
zip_task() {  # zip_task FILE SOURCE DEST: one zip archive of SOURCE in DEST
  {
    printf '\xff\xfe'
    printf '[Global]\nDestination=%s\nDestMode=4\nCompress=1\nMaxLoad=0\nLogFile=1\nLogName=%s\nDirCount=1\n[Dir000]\nSource=%s\nBackupMode=1\n' \
      "$3" "$WORK/run.log" "$2" | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE
  } > "$1"
}
# Both sides of a verify are read once untimed: every job finds them cached.
warm() { find "$@" -type f -exec cat {} + >/dev/null; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in "${trees[@]}"; do
  src="$WORK/tree-$kind"
  make_tree "$kind" "$src"
  backup="$WORK/backup-$kind"
  if want plain && [ ! -d "$backup" ]; then
    backup_task "$WORK/backup.buj" "$src" "$backup.part" 0
    "${run_vk[@]}" "$WORK/backup.buj" >/dev/null
    mv "$backup.part" "$backup"
  fi
  verify_task "$WORK/plain.vfj" "$backup" "$src" 0
  zip=""
  if [ "$kind" = mixed ] && want zip; then
    if [ ! -d "$WORK/zip-$kind" ]; then
      zip_task "$WORK/zip.buj" "$src" "$WORK/zip-$kind.part"
      "${run_vk[@]}" "$WORK/zip.buj" >/dev/null
      mv "$WORK/zip-$kind.part" "$WORK/zip-$kind"
    fi
    zip=$(find "$WORK/zip-$kind" -name '*.zip' | head -n1)
    # The archive holds the tree by its whole path.
    verify_task "$WORK/zip.vfj" "$zip" / 2
  fi
  rm -f "$WORK"/times_* "$WORK"/rss_* "$WORK"/cpu_* "$WORK"/calls_*
  warm "$src" ${zip:+"$zip"}
  ! want plain || warm "$backup"
  FILES=$(find "$src/" -type f | wc -l)
  round() {
    if want plain; then
      timed vk_plain "${tool_vk[@]}" -verify "$WORK/plain.vfj"
      timed diff-r_plain diff -r "$backup" "$src"
      timed rsync-anc_plain rsync -anc "$src/" "$backup/"
    fi
    if [ -n "$zip" ]; then
      timed vk_zip "${tool_vk[@]}" -verify "$WORK/zip.vfj"
      timed 7z-t_zip 7z t "$zip"
      timed unzip-t_zip unzip -tqq "$zip"
    fi
    if [ "$LOAD" -gt 0 ]; then
      if want plain; then
        loaded timed vk_plain_loaded "${tool_vk[@]}" -verify "$WORK/plain.vfj"
        loaded timed diff-r_plain_loaded diff -r "$backup" "$src"
      fi
      if [ -n "$zip" ]; then
        loaded timed vk_zip_loaded "${tool_vk[@]}" -verify "$WORK/zip.vfj"
        loaded timed 7z-t_zip_loaded 7z t "$zip"
      fi
    fi
  }
  for r in $(seq 1 "$ROUNDS"); do round; done
  traced round
  echo "== $kind: medians of $ROUNDS alternating rounds"
  ! want plain || report "verify, plain copies" vk_plain diff-r_plain rsync-anc_plain
  [ -z "$zip" ] || report "verify, one zip archive" vk_zip 7z-t_zip unzip-t_zip
  if [ "$LOAD" -gt 0 ]; then
    ! want plain || report "under $LOAD busy loops, plain copies" vk_plain_loaded diff-r_plain_loaded
    [ -z "$zip" ] || report "under $LOAD busy loops, one zip" vk_zip_loaded 7z-t_zip_loaded
  fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
