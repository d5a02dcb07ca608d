#!/usr/bin/env bash
# Peak memory of the verify, restore and clean-up runs against the number of
# files in one folder: the flat50k and flat200k trees of program_bench.sh
# (50,000 and 200,000 files of 0 to 16 KiB in one folder), each backed up
# once as plain copies by the program itself. Per tree: a verify of the
# backup against the tree, a restore of it into an empty folder and a
# clean-up by age of a fresh copy of the tree in which every other file is
# 60 days old (files older than 30 days). Prints each run's peak memory
# (/usr/bin/time) per tree and what one more file of the folder costs
# between the two trees; a run that fails or leaves a wrong result stops the
# bench. Times are not the point here: see the other benches.
# Usage: bench/folder_memory_bench.sh [SMALL LARGE] (default flat50k flat200k)
# VK_BENCH_BUILD_DIR (default build/bench, built optimised unless
# VK_BENCH_NO_BUILD=1), BENCH_DIR (trees, backups and copies, default
# /tmp/vk-folder-memory-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/tmp/vk-folder-memory-bench}
MB=700
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(flat50k flat200k)
[ ${#trees[@]} -eq 2 ] || { echo "usage: $0 [SMALL LARGE]" >&2; exit 2; }
. bench/program_bench.sh
need_tools cp diff python3 /usr/bin/time
build_program
tool_vk=("${run_vk[@]:0:5}" -prompt:quiet)
mkdir -p "$WORK"

peak() {  # peak NAME COMMAND...: the command's peak memory in KiB into peak_NAME
  local name=$1
  shift
  /usr/bin/time -f '%M' -o "$WORK/rss" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  tail -n1 "$WORK/rss" > "$WORK/peak_$name"
}

for kind in "${trees[@]}"; do
  src="$WORK/tree-$kind"
  make_tree "$kind" "$src"
  backup="$WORK/backup-$kind"
  if [ ! -d "$backup" ]; then
    backup_task "$WORK/backup.buj" "$src" "$backup.part" 1
    "${run_vk[@]}" "$WORK/backup.buj" >/dev/null
    mv "$backup.part" "$backup"
  fi
  task_file "$WORK/verify.vfj" "[Verify]
Source=$backup
DestDir=$src
Origin=0
VerifyMode=0
LogFile=1
LogName=$WORK/verify.log
"
  task_file "$WORK/restore.rsj" "[Restore]
Source=$backup
DestDir=$WORK/out
RestoreMode=0
Origin=0
Overwrite=0
LogFile=1
LogName=$WORK/restore.log
"
  task_file "$WORK/cleanup.cuj" "[Cleanup]
Directory=$WORK/copy
Subject=0
Mode=1
TimeCount=30
UseRecycler=0
LogFile=1
LogName=$WORK/cleanup.log
"
  peak "verify_$kind" "${tool_vk[@]}" -verify "$WORK/verify.vfj"
  rm -rf "$WORK/out"
  mkdir -p "$WORK/out"
  peak "restore_$kind" "${tool_vk[@]}" -restore "$WORK/restore.rsj"
  diff -r "$src" "$WORK/out" >/dev/null || { echo "the restore of $kind differs from its source" >&2; exit 1; }
  rm -rf "$WORK/out"
  rm -rf "$WORK/copy"
  cp -a "$src/." "$WORK/copy"
  age_half "$WORK/copy"
  peak "cleanup_$kind" "${tool_vk[@]}" -clean "$WORK/cleanup.cuj"
  left=$(find "$WORK/copy" -type f | wc -l)
  all=$(find "$src" -type f | wc -l)
  [ "$left" -eq $((all / 2)) ] || { echo "the clean-up of $kind left $left of $all files" >&2; exit 1; }
  rm -rf "$WORK/copy"
  find "$src" -maxdepth 1 -type f | wc -l > "$WORK/files_$kind"
done

python3 - "$WORK" "${trees[@]}" <<'PY'
import os, sys
work, small, large = sys.argv[1:]
def read(name):
    return int(open(os.path.join(work, name)).read().split()[0])
n0, n1 = read("files_" + small), read("files_" + large)
print("peak memory against the files of one folder (%d and %d files)" % (n0, n1))
for run in ("verify", "restore", "cleanup"):
    k0, k1 = read("peak_%s_%s" % (run, small)), read("peak_%s_%s" % (run, large))
    print("  %-8s %7.1f MB  %7.1f MB  %6.1f bytes per file more" % (run, k0 / 1024, k1 / 1024, (k1 - k0) * 1024 / (n1 - n0)))
PY
