#!/usr/bin/env bash
# What a power-cut-safe backup costs on each file system: a first plain-copy
# backup of a tree of small files (VK_BENCH_FILES files, VK_BENCH_MB
# megabytes), and the restore of it over an older copy, onto a loop-mounted
# image (on the disk of $BENCH_DIR, so flushes reach a real disk) of ext4
# with its journal, ext4 without one, XFS and btrfs, next to `cp -a` followed
# by one `sync -f` (which orders nothing and is no safe copy: the floor).
# Where the file system orders a new file's data before its name (ext4 with
# a journal, XFS) the backup flushes once at its end; elsewhere every file is
# flushed before it gets its name. VK_BENCH_OLD=path runs another build of
# the program too (backup and restore), for a before-and-after figure;
# VK_BENCH_FS="ext4-nojournal ..." picks file systems. Each figure is the median
# of VK_BENCH_ROUNDS rounds: wall time, and CPU time (user and system) per
# file. Needs root, mkfs.ext4, mkfs.xfs, mkfs.btrfs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/var/tmp/vk-flush-bench}
FILES=${VK_BENCH_FILES:-2000}
MB=${VK_BENCH_MB:-100}
ROUNDS=${VK_BENCH_ROUNDS:-3}
OLD=${VK_BENCH_OLD:-}
FSS=${VK_BENCH_FS:-ext4 ext4-nojournal xfs btrfs}
[ "$(id -u)" = 0 ] || { echo "needs root (loop mounts)" >&2; exit 2; }
for tool in mkfs.ext4 mkfs.xfs mkfs.btrfs python3; do command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 2; }; done
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_SANITIZE=OFF -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target vaultkeep -j3 >/dev/null
VK="$(pwd)/$BUILD/vaultkeep"
mkdir -p "$WORK"

tree="$WORK/tree-$FILES-$MB"
if [ ! -d "$tree" ]; then
  python3 - "$tree" "$FILES" "$MB" <<'PY'
import os, random, sys
root, files, mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(7)
per = mb * 1000 * 1000 // files
for i in range(files):
    d = os.path.join(root, "d%02d" % (i % 20))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d.bin" % i), "wb") as f:
        f.write(os.urandom(max(0, int(per * rnd.uniform(0.2, 1.8)))))
PY
  find "$tree" -type f -exec touch -m -d '2020-01-01 00:00' {} +
fi

task() {  # task FILE SOURCE DEST
  { printf '\xff\xfe'
    printf '[Global]\nDestination=%s\nDestMode=2\nCompress=0\nLogFile=1\nLogName=%s\nDirCount=1\n[Dir000]\nSource=%s\nBackupMode=1\n' \
      "$3" "$WORK/run.log" "$2" | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE; } > "$1"
}
restore_task() {  # restore_task FILE SOURCE DEST
  { printf '\xff\xfe'
    printf '[Restore]\nSource=%s\nDestDir=%s\nOrigin=0\nRestoreMode=0\nOverwrite=0\nLogFile=1\nLogName=%s\n' "$2" "$3" "$WORK/restore.log" |
      sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE; } > "$1"
}
# Runs a command; prints its wall time and its CPU time (user and system,
# its children included) in seconds.
timed() {
  python3 -c '
import resource, subprocess, sys, time
t = time.monotonic()
r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.monotonic() - t
u = resource.getrusage(resource.RUSAGE_CHILDREN)
if r.returncode:
    sys.exit("failed (%d): %s" % (r.returncode, " ".join(sys.argv[1:])))
print("%.3f %.3f" % (wall, u.ru_utime + u.ru_stime))' "$@" || exit 1
}
# The program's runs keep their settings and state below $WORK.
prog=(env HOME="$WORK" XDG_CONFIG_HOME="$WORK/cfg" XDG_STATE_HOME="$WORK/state")
# The median wall time and the median CPU time per file (milliseconds) of
# "wall cpu" pairs.
median() {
  python3 -c '
import statistics, sys
pairs = [x.split() for x in sys.argv[2:]]
wall = statistics.median(float(p[0]) for p in pairs)
cpu = statistics.median(float(p[1]) for p in pairs) * 1000 / int(sys.argv[1])
print("%.2f %.3f" % (wall, cpu))' "$FILES" "$@"
}

mnt="$WORK/mnt"
mkdir -p "$mnt"
# A failed run leaves no image mounted.
trap 'umount "$mnt" 2>/dev/null || true' EXIT
echo "$FILES files, $MB MB; medians of $ROUNDS rounds: wall seconds / CPU milliseconds per file; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-15s %15s %15s %6s %15s %15s %15s\n' "file system" "cp -a + sync" "backup" "ratio" "restore" "old backup" "old restore"
for fs in $FSS; do
  img="$WORK/$fs.img"
  rm -f "$img"
  truncate -s 2G "$img"
  case $fs in
    ext4) mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$img"; type=ext4 ;;
    ext4-nojournal) mkfs.ext4 -q -F -O ^has_journal -E lazy_itable_init=0 "$img"; type=ext4 ;;
    xfs) mkfs.xfs -q -f "$img"; type=xfs ;;
    btrfs) mkfs.btrfs -q -f "$img"; type=btrfs ;;
  esac
  mount -t $type -o loop "$img" "$mnt"
  # A new file system at the same place is a changed device to the runs' state.
  rm -rf "$WORK/state" "$WORK/cfg"
  cps=() bks=() rss=() olds=() oldrs=()
  for r in $(seq "$ROUNDS"); do
    rm -rf "${mnt:?}"/*; sync -f "$mnt"
    cps+=("$(timed sh -c "cp -a '$tree' '$mnt/cp' && sync -f '$mnt/cp'")")
    rm -rf "${mnt:?}"/*; sync -f "$mnt"
    task "$WORK/t.buj" "$tree" "$mnt/bk"
    bks+=("$(timed "${prog[@]}" "$VK" -force -prompt:quiet "$WORK/t.buj")")
    # The restore replaces every file of an older copy.
    cp -a "$mnt/bk" "$mnt/target"; find "$mnt/target" -type f -exec truncate -s 100 {} +; sync -f "$mnt"
    restore_task "$WORK/r.rsj" "$mnt/bk" "$mnt/target"
    rss+=("$(timed "${prog[@]}" "$VK" -restore -prompt:quiet "$WORK/r.rsj")")
    if [ -n "$OLD" ]; then
      rm -rf "${mnt:?}"/*; sync -f "$mnt"
      olds+=("$(timed "${prog[@]}" "$OLD" -force -prompt:quiet "$WORK/t.buj")")
      cp -a "$mnt/bk" "$mnt/target"; find "$mnt/target" -type f -exec truncate -s 100 {} +; sync -f "$mnt"
      oldrs+=("$(timed "${prog[@]}" "$OLD" -restore -prompt:quiet "$WORK/r.rsj")")
    fi
  done
  umount "$mnt"
  rm -f "$img"
  cp=$(median "${cps[@]}"); bk=$(median "${bks[@]}"); rs=$(median "${rss[@]}")
  old=-; oldr=-; [ -n "$OLD" ] && old=$(median "${olds[@]}") && oldr=$(median "${oldrs[@]}")
  printf '%-15s %15s %15s %6s %15s %15s %15s\n' "$fs" "${cp/ / / }" "${bk/ / / }" \
    "$(python3 -c "print('%.2f' % (${bk% *}/${cp% *}))")" "${rs/ / / }" "${old/ / / }" "${oldr/ / / }"
done
