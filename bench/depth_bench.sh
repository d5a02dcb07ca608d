#!/usr/bin/env bash
# Verify and restore of a backup that is one chain of folders, each holding
# one small file, at 1,000 / 2,000 / 4,000 / 8,000 levels (or the levels
# given): the peak memory of the verify run and the time of the restore run
# into an empty folder, with what each costs per level. Both should stay
# flat per level as the depth grows: a cost that grows with the depth shows
# as a rising "per level" column.
# Usage: bench/depth_bench.sh [LEVELS ...]
# VK_BENCH_BUILD_DIR (default build/bench, built optimised unless
# VK_BENCH_NO_BUILD=1), BENCH_DIR (trees, kept between runs; default
# /tmp/vk-depth-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/tmp/vk-depth-bench}
levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(1000 2000 4000 8000)
. bench/program_bench.sh
need_tools python3 /usr/bin/time
build_program
mkdir -p "$WORK"

# The chain DIR/d/d/.../d with f.txt in every folder, made through open
# folders (its paths outgrow what one system call takes).
make_chain() {  # make_chain LEVELS DIR
  [ -d "$2" ] && return
  python3 - "$1" "$2.part" <<'PY'
import os, sys
levels, root = int(sys.argv[1]), sys.argv[2]
os.makedirs(root)
fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
for _ in range(levels):
    os.mkdir("d", dir_fd=fd)
    sub = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = sub
    f = os.open("f.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
    os.write(f, b"level\n")
    os.close(f)
os.close(fd)
PY
  mv "$2.part" "$2"
}

# A task file: UTF-16 LE with byte-order mark and CR LF, as the program writes them.
write_task() {  # write_task FILE TEXT
  python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\xff\xfe" + sys.argv[2].replace("\n", "\r\n").encode("utf-16-le"))' "$1" "$2"
}

# Runs the program on a task; prints "seconds peak-KiB" and fails on a failed run.
measure() {  # measure SWITCH TASK
  local rc=0
  /usr/bin/time -o "$WORK/time" -f '%e %M' env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/cfg" \
    XDG_STATE_HOME="$WORK/home/state" "$VK" "$1" -prompt:quiet "$2" 2>"$WORK/err" >/dev/null || rc=$?
  if [ "$rc" != 0 ]; then
    echo "$1 $2 failed with ${rc}: $(tail -3 "$WORK/err")" >&2
    exit 1
  fi
  tail -1 "$WORK/time"
}

mkdir -p "$WORK/home"
printf '%8s %12s %14s %12s %14s %12s\n' levels "verify MiB" "KiB per level" "restore s" "ms per level" "restore MiB"
for n in "${levels[@]}"; do
  tree="$WORK/chain-$n"
  make_chain "$n" "$tree"
  write_task "$WORK/v.vfj" "[Verify]
Source=$tree
VerifyMode=0
Origin=0
DestDir=$tree
UnCompress=1
LogFile=1
LogName=$WORK/verify.log
"
  write_task "$WORK/r.rsj" "[Restore]
Source=$tree
DestDir=$WORK/restored
RestoreMode=0
Origin=0
Overwrite=0
LogFile=1
LogName=$WORK/restore.log
"
  rm -rf "$WORK/restored"
  read -r _ vkib < <(measure -verify "$WORK/v.vfj")
  read -r rsec rkib < <(measure -restore "$WORK/r.rsj")
  # The deepest file came back (its path is too long to name at once).
  python3 -c 'import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
for _ in range(int(sys.argv[2])):
    sub = os.open("d", os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = sub
os.close(os.open("f.txt", os.O_RDONLY, dir_fd=fd))' "$WORK/restored" "$n" 2>/dev/null ||
    { echo "the restore of $n levels is incomplete" >&2; exit 1; }
  rm -rf "$WORK/restored"
  awk -v n="$n" -v k="$vkib" -v s="$rsec" -v r="$rkib" \
    'BEGIN { printf "%8d %12.1f %14.2f %12.2f %14.3f %12.1f\n", n, k / 1024, k / n, s, 1000 * s / n, r / 1024 }'
done
