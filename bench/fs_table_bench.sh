#!/usr/bin/env bash
# Each job of a whole run on a file system of its own, ours and the standard
# tool side by side, at the machine's load and beside LOAD busy loops (8):
#   backup   a first plain-copy backup vs rsync -a
#   update   the same backup again with nothing changed vs rsync -a again
#   restore  its restore vs rsync -a
#   perm     the restore with "File permissions" vs rsync -aAX
#   verify   the backup against its source vs diff -r
#   cleanup  a clean-up of the files older than 30 days (half of them) vs
#            find -mtime +30 -delete
# Every timed job starts and ends with a sync that its wall time includes, so
# the peer of a run that promises durability is the tool followed by sync; on
# a loop image only its file system is synced (sync -f), so tables of several
# file systems may run side by side.
# Before each job the page cache is dropped (VK_BENCH_CACHE=cold, the default)
# or both sides' input trees are read (warm), so both start alike. ROUNDS
# rounds (VK_BENCH_ROUNDS, 3), ours first in odd rounds and the tool first in
# even ones; the report gives medians, the peak memory and, with
# VK_BENCH_STRACE=1, system calls per file.
# FS: ext4 (with its journal), ext4nj (ext4 without a journal), xfs or btrfs on
# a fresh 8 GB loop image (needs root), root for a folder on the file system of
# BENCH_DIR, or all (ext4, ext4nj, xfs and btrfs, one after another, then a
# table of ours / the tool, wall / cpu, for every job and file system). TREE: a
# folder, or a tree kind of program_bench.sh (small = 100,000 files, small10k,
# small50k, flat, mixed). SETTINGS=1 adds the backup beside the busy loops with
# the default, MaxLoad=0, -speed:slow and both.
# Usage: bench/fs_table_bench.sh FS TREE [JOB ...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { sed -n '2,27p' "$0" >&2; exit 2; }
fs=$1 src=$2
shift 2
if [ "$fs" = all ]; then
  status=0
  # Each file system adds its ratios to one table, printed at the end.
  export VK_BENCH_TABLE=${BENCH_DIR:-/tmp/vk-fs-bench}/table-$$
  mkdir -p "$(dirname "$VK_BENCH_TABLE")"
  : >"$VK_BENCH_TABLE"
  for one in ext4 ext4nj xfs btrfs; do bash "$0" "$one" "$src" "$@" || status=1; done
  echo "== ours / the tool, wall / cpu, medians of ${VK_BENCH_ROUNDS:-3} rounds, page cache ${VK_BENCH_CACHE:-cold}"
  python3 - "$VK_BENCH_TABLE" <<'PY'
import sys
rows, systems = {}, []
for line in open(sys.argv[1]):
    fs, job, wall, cpu = line.split()
    if fs not in systems: systems.append(fs)
    rows.setdefault(job, {})[fs] = "%s / %s" % (wall, cpu)
print("| job | " + " | ".join(systems) + " |")
print("|---|" + "---|" * len(systems))
for job, cells in rows.items():
    print("| %s | " % job + " | ".join(cells.get(fs, "-") for fs in systems) + " |")
PY
  rm -f "$VK_BENCH_TABLE"
  exit $status
fi
[ $# -gt 0 ] || set -- backup update restore perm verify cleanup
JOBS=" $* "
want() { [[ $JOBS == *" $1 "* ]]; }
case $fs in
  root | ext4 | ext4nj | xfs | btrfs) ;;
  *) echo "unknown file system: $fs (ext4, ext4nj, xfs, btrfs, root or all)" >&2; exit 2 ;;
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
ROUNDS=${VK_BENCH_ROUNDS:-3}
CACHE=${VK_BENCH_CACHE:-cold}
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
  ext4 | ext4nj | xfs | btrfs)
    [ "$(id -u)" -eq 0 ] || { echo "a loop mount needs root" >&2; exit 2; }
    need_tools "mkfs.${fs%nj}" losetup
    trap cleanup_mount EXIT
    rm -f "$img"
    truncate -s 8G "$img"
    dev=$(losetup -f --show "$img")
    case $fs in
      ext4) mkfs.ext4 -q -F "$dev" ;;
      ext4nj) mkfs.ext4 -q -F -O ^has_journal "$dev" ;;
      xfs) mkfs.xfs -q -f "$dev" ;;
      btrfs) mkfs.btrfs -q -f "$dev" ;;
    esac
    mkdir -p "$M"
    mount "$dev" "$M"
    SYNC_FS=$M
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
# settle DIR...: the page-cache state a side starts from.
settle() {
  sync
  if [ "$CACHE" = cold ]; then
    echo 3 >/proc/sys/vm/drop_caches
  else
    find "$@" -type f -exec cat {} + >/dev/null 2>&1 || true
  fi
}
# both OURS TOOL: the two sides of a job in this round's order (ORDER).
both() { if [ "$ORDER" = ours ]; then "$1"; "$2"; else "$2"; "$1"; fi; }
# The sides of each job; S is the figures' suffix, WRAP runs the timed command
# (empty, or `loaded` beside the busy loops).
vk_backup() { rm -rf "$bk"; settle "$src"; "${WRAP[@]}" timed "vk_backup$S" "${run_vk[@]}" "$WORK/b.buj"; }
rsync_backup() { rm -rf "$M/rs"; settle "$src"; "${WRAP[@]}" timed "rsync-a_backup$S" rsync -a "$src/" "$M/rs/"; }
vk_update() { settle "$src" "$bk"; "${WRAP[@]}" timed "vk_update$S" "${run_vk[@]}" "$WORK/b.buj"; }
rsync_update() { settle "$src" "$M/rs"; "${WRAP[@]}" timed "rsync-a_update$S" rsync -a "$src/" "$M/rs/"; }
vk_restore() { fresh_out; settle "$bk"; "${WRAP[@]}" timed "vk_restore$S" "${run_vk[@]}" -restore "$WORK/copy.rsj"; }
rsync_restore() { fresh_out; settle "$bk"; "${WRAP[@]}" timed "rsync-a_restore$S" rsync -a "$bk/" "$out/rsync/"; }
vk_perm() { fresh_out; settle "$bk"; "${WRAP[@]}" timed "vk_perm$S" "${run_vk[@]}" -restore "$WORK/perm.rsj"; }
rsync_perm() { fresh_out; settle "$bk"; "${WRAP[@]}" timed "rsync-aAX_perm$S" rsync -aAX "$bk/" "$out/rsync/"; }
vk_verify() { settle "$src" "$bk"; "${WRAP[@]}" timed "vk_verify$S" "${tool_vk[@]}" -verify "$WORK/v.vfj"; }
diff_verify() { settle "$src" "$bk"; "${WRAP[@]}" timed "diff-r_verify$S" diff -r "$bk" "$src"; }
vk_cleanup() { fresh_cc; settle "$M/cc"; "${WRAP[@]}" timed "vk_cleanup$S" "${tool_vk[@]}" -clean "$WORK/c.cuj"; }
find_cleanup() { fresh_cc; settle "$M/cc"; "${WRAP[@]}" timed "find_cleanup$S" find "$M/cc" -type f -mtime +30 -delete; }
# The jobs after the first backup start from it (and the update from rsync's
# copy too): made untimed where no round makes them.
have_backups() {
  [ -d "$bk" ] || "${run_vk[@]}" "$WORK/b.buj" >/dev/null 2>&1 || { echo "the backup the other jobs need failed" >&2; exit 1; }
  if want update && [ ! -d "$M/rs" ]; then rsync -a "$src/" "$M/rs/"; fi
}
round() {
  if want backup; then both vk_backup rsync_backup; fi
  have_backups
  if want update; then both vk_update rsync_update; fi
  rm -rf "$M/rs"
  if want restore; then both vk_restore rsync_restore; fi
  if want perm; then both vk_perm rsync_perm; fi
  rm -rf "$out"
  if want verify; then both vk_verify diff_verify; fi
  if want cleanup; then both vk_cleanup find_cleanup; fi
  rm -rf "$M/cc"
}
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= ROUNDS; r++)); do
  ORDER=ours
  [ $((r % 2)) -eq 1 ] || ORDER=tool
  S= WRAP=()
  round
  echo "load average after round $r: $(cut -d' ' -f1-3 /proc/loadavg)"
  if [ "$LOAD" -gt 0 ]; then
    S=_loaded WRAP=(loaded)
    round
  fi
done
if [ "${SETTINGS:-0}" = 1 ]; then
  backup_task "$WORK/b0.buj" "$src" "$bk" 0
  rm -rf "$bk"; sync; loaded timed vk_set_default "${run_vk[@]}" "$WORK/b.buj"
  rm -rf "$bk"; sync; loaded timed vk_set_reduce "${run_vk[@]}" "$WORK/b0.buj"
  rm -rf "$bk"; sync; loaded timed vk_set_slow "${run_vk[@]}" -speed:slow "$WORK/b.buj"
  rm -rf "$bk"; sync; loaded timed vk_set_both "${run_vk[@]}" -speed:slow "$WORK/b0.buj"
fi
ORDER=ours S= WRAP=()
traced round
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
echo "== $fs, $(basename "$src") ($FILES files), medians of $ROUNDS rounds, page cache $CACHE"
for j in backup update restore perm verify cleanup; do
  want $j || continue
  case $j in backup|update|restore) p=rsync-a ;; perm) p=rsync-aAX ;; verify) p=diff-r ;; cleanup) p=find ;; esac
  report "$j" vk_$j ${p}_$j
  if [ -n "${VK_BENCH_TABLE:-}" ]; then
    python3 - "$WORK" "$fs" "$j" "vk_$j" "${p}_$j" >>"$VK_BENCH_TABLE" <<'PY'
import os, statistics, sys
work, fs, job, ours, tool = sys.argv[1:]
def med(kind, name):
    path = os.path.join(work, "%s_%s" % (kind, name))
    v = [float(l) for l in open(path)] if os.path.exists(path) else []
    return statistics.median(v) if v else 0.0
ratio = lambda kind: "%.2f" % (med(kind, ours) / med(kind, tool)) if med(kind, tool) else "-"
print(fs, job, ratio("times"), ratio("cpu"))
PY
  fi
  [ "$LOAD" -eq 0 ] || report "$j, $LOAD busy loops" vk_${j}_loaded ${p}_${j}_loaded
done
if [ "${SETTINGS:-0}" = 1 ]; then
  report "backup beside $LOAD busy loops: default, MaxLoad=0, -speed:slow, both" vk_set_default vk_set_reduce vk_set_slow vk_set_both
fi
for f in "$WORK"/cpu_*; do n=${f##*/cpu_}; python3 -c "import sys; v=[float(l) for l in open('$f')]; print('%-28s cpu per file %7.1f us' % ('$n', v[-1]*1e6/$FILES))"; done
exit $status
