#!/usr/bin/env bash
# One round of each job of a whole run on a file system of its own, ours and
# the standard tool alternating, at the machine's load and beside LOAD busy
# loops (8):
#   backup   a first plain-copy backup vs rsync -a
#   restore  its restore vs rsync -a
#   perm     the restore with "File permissions" vs rsync -aAX
#   verify   the backup against its source vs diff -r
#   cleanup  a clean-up of the files older than 30 days (half of them) vs
#            find -mtime +30 -delete
# FS: ext4 (with its journal), xfs or btrfs on a fresh 8 GB loop image (needs
# root), or root for a folder on the file system of BENCH_DIR. TREE: a folder,
# or a tree kind of program_bench.sh (small, small10k, small50k, flat, mixed).
# SETTINGS=1 adds the backup beside the busy loops with the default, MaxLoad=0,
# -speed:slow and both; VK_BENCH_STRACE=1 a traced round (calls per file).
# Usage: bench/fs_table_bench.sh FS TREE [JOB ...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { sed -n '2,16p' "$0" >&2; exit 2; }
fs=$1 src=$2
shift 2
[ $# -gt 0 ] || set -- backup restore perm verify cleanup
JOBS=" $* "
want() { [[ $JOBS == *" $1 "* ]]; }
case $fs in
  root | ext4 | xfs | btrfs) ;;
  *) echo "unknown file system: $fs (ext4, xfs, btrfs or root)" >&2; exit 2 ;;
esac
case $src in
  /* | ./* | ../*) [ -d "$src" ] || { echo "no such folder: $src" >&2; exit 2; } ;;
  small | small10k | small50k | flat | mixed) ;;
  *) echo "TREE is a folder (a path) or one of small, small10k, small50k, flat, mixed" >&2; exit 2 ;;
esac
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
BASE=${BENCH_DIR:-/tmp/vk-fs-bench}
MB=${VK_BENCH_MB:-700}
LOAD=${LOAD:-8}
. bench/program_bench.sh
need_tools rsync diff find python3 iconv
if [ ! -d "$src" ]; then
  make_tree "$src" "$BASE/tree-$src"
  src=$BASE/tree-$src
fi
WORK=$BASE/work-$fs-$(basename "$src")
rm -rf "$WORK"
mkdir -p "$WORK"
build_program
tool_vk=("${run_vk[@]:0:5}" -prompt:quiet)
M=$BASE/mnt-$fs
img=$BASE/$fs.img
dev=
status=0
cleanup_mount() {
  stop_busy
  if mountpoint -q "$M"; then umount "$M"; fi
  [ -z "$dev" ] || losetup -d "$dev" 2>/dev/null || true
  rm -f "$img"
}
case $fs in
  root)
    M=$BASE/rootdst
    rm -rf "$M"
    mkdir -p "$M"
    ;;
  ext4 | xfs | btrfs)
    [ "$(id -u)" -eq 0 ] || { echo "a loop mount needs root" >&2; exit 2; }
    need_tools "mkfs.$fs" losetup
    trap cleanup_mount EXIT
    rm -f "$img"
    truncate -s 8G "$img"
    dev=$(losetup -f --show "$img")
    case $fs in
      ext4) mkfs.ext4 -q -F "$dev" ;;
      xfs) mkfs.xfs -q -f "$dev" ;;
      btrfs) mkfs.btrfs -q -f "$dev" ;;
    esac
    mkdir -p "$M"
    mount "$dev" "$M"
    ;;
esac
echo "== $fs: $(findmnt -no FSTYPE,OPTIONS -T "$M")"
FILES=$(find "$src/" -type f | wc -l)
bk=$M/bk out=$M/out
backup_task "$WORK/b.buj" "$src" "$bk" 1
task_file() { python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\xff\xfe" + sys.argv[2].replace("\n", "\r\n").encode("utf-16-le"))' "$1" "$2"; }
task_file "$WORK/copy.rsj" "[Restore]
Source=$bk
DestDir=$out/vk
RestoreMode=0
Origin=0
Overwrite=0
LogFile=1
LogName=$WORK/restore.log
"
task_file "$WORK/perm.rsj" "[Restore]
Source=$bk
DestDir=$out/vk
RestoreMode=0
Origin=0
Overwrite=0
CopyPermissions=1
LogFile=1
LogName=$WORK/restore.log
"
task_file "$WORK/v.vfj" "[Verify]
Source=$bk
DestDir=$src
Origin=0
VerifyMode=0
LogFile=1
LogName=$WORK/verify.log
"
task_file "$WORK/c.cuj" "[Cleanup]
Directory=$M/cc
Subject=0
Mode=1
TimeCount=30
UseRecycler=0
LogFile=1
LogName=$WORK/cleanup.log
"
fresh_out() { rm -rf "$out"; mkdir -p "$out"; sync; }
fresh_cc() {
  rm -rf "$M/cc"; cp -a "$src/." "$M/cc"
  age_half "$M/cc"
  sync
}
# The other jobs start from a backup: one untimed when no round makes it.
if ! want backup && { want restore || want perm || want verify; }; then
  "${run_vk[@]}" "$WORK/b.buj" >/dev/null 2>&1 || { echo "the backup the other jobs need failed" >&2; exit 1; }
fi
round() {  # round SUFFIX [WRAP...]
  local s=$1; shift
  if want backup; then
    rm -rf "$bk" "$M/rs"; sync
    "$@" timed "vk_backup$s" "${run_vk[@]}" "$WORK/b.buj"
    "$@" timed "rsync-a_backup$s" rsync -a "$src/" "$M/rs/"
    rm -rf "$M/rs"
  fi
  if want restore; then
    fresh_out; "$@" timed "vk_restore$s" "${run_vk[@]}" -restore "$WORK/copy.rsj"
    fresh_out; "$@" timed "rsync-a_restore$s" rsync -a "$bk/" "$out/rsync/"
  fi
  if want perm; then
    fresh_out; "$@" timed "vk_perm$s" "${run_vk[@]}" -restore "$WORK/perm.rsj"
    fresh_out; "$@" timed "rsync-aAX_perm$s" rsync -aAX "$bk/" "$out/rsync/"
  fi
  rm -rf "$out"
  if want verify; then
    find "$src" "$bk" -type f -exec cat {} + >/dev/null
    "$@" timed "vk_verify$s" "${tool_vk[@]}" -verify "$WORK/v.vfj"
    "$@" timed "diff-r_verify$s" diff -r "$bk" "$src"
  fi
  if want cleanup; then
    fresh_cc; "$@" timed "vk_cleanup$s" "${tool_vk[@]}" -clean "$WORK/c.cuj"
    fresh_cc; "$@" timed "find_cleanup$s" find "$M/cc" -type f -mtime +30 -delete
    rm -rf "$M/cc"
  fi
}
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
round ""
echo "load average between: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$LOAD" -gt 0 ]; then round _loaded loaded; fi
if [ "${SETTINGS:-0}" = 1 ]; then
  backup_task "$WORK/b0.buj" "$src" "$bk" 0
  rm -rf "$bk"; sync; loaded timed vk_set_default "${run_vk[@]}" "$WORK/b.buj"
  rm -rf "$bk"; sync; loaded timed vk_set_reduce "${run_vk[@]}" "$WORK/b0.buj"
  rm -rf "$bk"; sync; loaded timed vk_set_slow "${run_vk[@]}" -speed:slow "$WORK/b.buj"
  rm -rf "$bk"; sync; loaded timed vk_set_both "${run_vk[@]}" -speed:slow "$WORK/b0.buj"
fi
traced round ""
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# Round trip: the last restore equals the source.
if want restore; then
  fresh_out; "${run_vk[@]}" -restore "$WORK/copy.rsj" >/dev/null 2>&1
  if diff -r "$src" "$out/vk" >/dev/null; then
    echo "round trip: the restored tree equals the source"
  else
    echo "round trip: the restored tree differs from the source"
    status=1
  fi
  rm -rf "$out"
fi
echo "== $fs, $(basename "$src") ($FILES files), one round"
for j in backup restore perm verify cleanup; do
  want $j || continue
  case $j in backup|restore) p=rsync-a ;; perm) p=rsync-aAX ;; verify) p=diff-r ;; cleanup) p=find ;; esac
  report "$j" vk_$j ${p}_$j
  [ "$LOAD" -eq 0 ] || report "$j, $LOAD busy loops" vk_${j}_loaded ${p}_${j}_loaded
done
if [ "${SETTINGS:-0}" = 1 ]; then
  report "backup beside $LOAD busy loops: default, MaxLoad=0, -speed:slow, both" vk_set_default vk_set_reduce vk_set_slow vk_set_both
fi
for f in "$WORK"/cpu_*; do n=${f##*/cpu_}; python3 -c "import sys; v=[float(l) for l in open('$f')]; print('%-28s cpu per file %7.1f us' % ('$n', v[-1]*1e6/$FILES))"; done
exit $status
