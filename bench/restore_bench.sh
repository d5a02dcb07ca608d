#!/usr/bin/env bash
# Restore runs of the program next to the tools that do the same job, on the
# trees of program_bench.sh:
#   small  100,000 files of 0 to 16 KiB in 5,000 folders (S)
#   mixed  2,000 files of VK_BENCH_MB megabytes in all (M)
# Jobs: the restore of a plain-copy backup of S and of M into an empty
# folder against `rsync -a` and `cp -a` of the same backup, the same with
# "File permissions" (perm) against `rsync -aAX`; the restore of
# one zip archive of M, without and with AES, against `unzip` and `7z x`
# (`7z x -p` for AES); the restore of a per-file gzip backup of M against
# `gzip -d -r` on a copy of that backup (the copy is made outside the time).
# The backups are made once by the program itself. Every job's time includes
# the sync of what it wrote. Rounds alternate between the jobs; each figure
# is the median of VK_BENCH_ROUNDS rounds with the program's peak memory,
# printed with the load average before and after. Then the same jobs once
# more (the plain copies and the zip without AES) while VK_BENCH_LOAD busy
# loops (default 4, 0 leaves them out) keep processors busy. Below 1 is
# faster than the tool.
# Usage: bench/restore_bench.sh [small mixed ...]
# VK_BENCH_JOBS picks jobs by name (default "copy perm zip aes gz"),
# VK_BENCH_BUILD_DIR (default build/bench, built optimised unless
# VK_BENCH_NO_BUILD=1), BENCH_DIR (trees, backups and copies, default
# /tmp/vk-restore-bench; a tree there may be a link to a shared one),
# VK_BENCH_ROUNDS (default 3), VK_BENCH_MB (700).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/tmp/vk-restore-bench}
ROUNDS=${VK_BENCH_ROUNDS:-3}
MB=${VK_BENCH_MB:-700}
LOAD=${VK_BENCH_LOAD:-4}
JOBS=" ${VK_BENCH_JOBS:-copy perm zip aes gz} "
PASSWORD=bench-password
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(small mixed)
. bench/program_bench.sh
need_tools rsync cp python3 /usr/bin/time iconv
build_program
if [ "${VK_BENCH_NO_BUILD:-0}" != 1 ]; then cmake --build "$BUILD" --target stored_password -j2 >/dev/null; fi
STORED_PASSWORD=$("$BUILD/bench/stored_password" "$PASSWORD")
mkdir -p "$WORK"

# A task file: UTF-16 LE with byte-order mark and CR LF, as the program writes them.
task_file() {  # task_file FILE TEXT
  python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\xff\xfe" + sys.argv[2].replace("\n", "\r\n").encode("utf-16-le"))' "$1" "$2"
}
# A backup of SOURCE into DEST in the layout of KEYS (the lines of [Global]).
make_backup() {  # make_backup SOURCE DEST KEYS
  [ -d "$2" ] && return
  task_file "$WORK/make.buj" "[Global]
Destination=$2.part
$3
LogFile=1
LogName=$WORK/make.log
DirCount=1
[Dir000]
Source=$1
BackupMode=1
"
  rm -rf "$2.part"
  "${run_vk[@]}" "$WORK/make.buj" >/dev/null 2>&1 || { echo "making $2 failed: $(tail -3 "$WORK/make.log")" >&2; exit 1; }
  mv "$2.part" "$2"
}
# A restore task of SOURCE (a folder, or the zip archive) into DEST.
restore_task() {  # restore_task FILE SOURCE DEST MODE [KEYS]
  task_file "$1" "[Restore]
Source=$2
DestDir=$3
RestoreMode=$4
Origin=0
Overwrite=0
${5:-}
LogFile=1
LogName=$WORK/restore.log
"
}
# The one zip archive of a backup folder made with DestMode=5.
zip_of() { find "$1" -name '*.zip' | head -1; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in "${trees[@]}"; do
  src="$WORK/tree-$kind"
  make_tree "$kind" "$src"
  make_backup "$src" "$WORK/copy-$kind" "DestMode=2
Compress=0"
  jobs=(copy)
  if [ "$kind" = mixed ]; then
    need_tools unzip 7z gzip
    make_backup "$src" "$WORK/zip-$kind" "DestMode=5
Compress=1
ZipName=vk.zip"
    make_backup "$src" "$WORK/aes-$kind" "DestMode=5
Compress=1
ZipName=vk.zip
Encrypt=3
FixPassword=1
Password=$STORED_PASSWORD"
    make_backup "$src" "$WORK/gz-$kind" "DestMode=2
Compress=1"
    jobs+=(zip aes gz)
  fi
  out="$WORK/out"
  restore_task "$WORK/copy.rsj" "$WORK/copy-$kind" "$out/vk" 0
  restore_task "$WORK/perm.rsj" "$WORK/copy-$kind" "$out/vk" 0 "CopyPermissions=1"
  if [ "$kind" = mixed ]; then
    restore_task "$WORK/zip.rsj" "$(zip_of "$WORK/zip-$kind")" "$out/vk" 2
    restore_task "$WORK/aes.rsj" "$(zip_of "$WORK/aes-$kind")" "$out/vk" 2 "Password=$STORED_PASSWORD"
    restore_task "$WORK/gz.rsj" "$WORK/gz-$kind" "$out/vk" 0 "UnCompress=1"
  fi
  rm -f "$WORK"/times_* "$WORK"/rss_* "$WORK"/cpu_* "$WORK"/calls_*
  # Each job writes into a folder removed before it, so that no tool pays
  # for what another left behind.
  fresh() { rm -rf "$out"; mkdir -p "$out"; sync; }
  want() { [[ $JOBS == *" $1 "* ]] && { [ "$1" = copy ] || [ "$1" = perm ] || [ "$kind" = mixed ]; }; }
  round() {  # round SUFFIX
    local s=$1
    if want copy; then
      fresh; timed "vk_copy$s" "${run_vk[@]}" -restore "$WORK/copy.rsj"
      fresh; timed "rsync-a_copy$s" rsync -a "$WORK/copy-$kind/" "$out/rsync/"
      fresh; timed "cp-a_copy$s" cp -a "$WORK/copy-$kind/." "$out/cp"
    fi
    if want perm; then
      fresh; timed "vk_perm$s" "${run_vk[@]}" -restore "$WORK/perm.rsj"
      fresh; timed "rsync-aAX_perm$s" rsync -aAX "$WORK/copy-$kind/" "$out/rsync/"
    fi
    if want zip; then
      fresh; timed "vk_zip$s" "${run_vk[@]}" -restore "$WORK/zip.rsj"
      fresh; timed "unzip_zip$s" unzip -q -o "$(zip_of "$WORK/zip-$kind")" -d "$out/unzip"
      fresh; timed "7z-x_zip$s" 7z x -y -bd "-o$out/7z" "$(zip_of "$WORK/zip-$kind")"
    fi
    [ -z "$s" ] || return 0
    if want aes; then
      fresh; timed vk_aes "${run_vk[@]}" -restore "$WORK/aes.rsj"
      fresh; timed 7z-x-p_aes 7z x -y -bd "-p$PASSWORD" "-o$out/7z" "$(zip_of "$WORK/aes-$kind")"
    fi
    if want gz; then
      fresh; timed vk_gz "${run_vk[@]}" -restore "$WORK/gz.rsj"
      fresh; cp -a "$WORK/gz-$kind/." "$out/gzip"; sync
      timed gzip-d-r_gz gzip -d -r "$out/gzip"
    fi
  }
  FILES=$(find "$src/" -type f | wc -l)
  for r in $(seq 1 "$ROUNDS"); do
    round ""
    [ "$LOAD" -gt 0 ] && loaded round _loaded
  done
  traced round ""
  # What each restore wrote is the source again.
  for job in copy perm zip aes gz; do
    want $job || continue
    fresh; "${run_vk[@]}" -restore "$WORK/$job.rsj" >/dev/null 2>&1
    diff -r "$src" "$out/vk" >/dev/null || { echo "the $job restore of $kind differs from its source" >&2; exit 1; }
  done
  rm -rf "$out"
  echo "== $kind: medians of $ROUNDS alternating rounds"
  ! want copy || report "restore of plain copies" vk_copy rsync-a_copy cp-a_copy
  ! want perm || report "restore with File permissions" vk_perm rsync-aAX_perm vk_copy
  ! want zip || report "restore of one zip" vk_zip unzip_zip 7z-x_zip
  ! want aes || report "restore of one zip with AES" vk_aes 7z-x-p_aes
  ! want gz || report "restore of per-file gzip" vk_gz gzip-d-r_gz
  if [ "$LOAD" -gt 0 ]; then
    ! want copy || report "plain copies, $LOAD busy loops" vk_copy_loaded rsync-a_copy_loaded cp-a_copy_loaded
    ! want perm || report "File permissions, $LOAD busy loops" vk_perm_loaded rsync-aAX_perm_loaded
    ! want zip || report "one zip, $LOAD busy loops" vk_zip_loaded unzip_zip_loaded 7z-x_zip_loaded
  fi
  if want copy; then
    files=$(find "$src/" -type f | wc -l)
    python3 -c "print('%-34s %8.1f us per file' % ('restore of plain copies', $(median "$WORK/times_vk_copy") * 1e6 / $files))"
  fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
