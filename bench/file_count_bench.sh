#!/usr/bin/env bash
# Whole runs of the program where the cost per file matters, next to
# `rsync -a` and `cp -a` on the same generated trees:
#   mixed   2,000 files of VK_BENCH_MB megabytes in all, half random bytes,
#           half text, in 280 folders
#   small   100,000 files of 0 to 16 KiB in 5,000 folders
#   flat    100,000 files of 0 to 16 KiB in one folder
#   small10k  10,000 files as "small" in 500 folders, and small50k 50,000
#           in 2,500 (the cost per file against "small")
# Jobs per tree: a first backup into an empty folder (plain copies, task key
# MaxLoad=0), the same with MaxLoad=1, and the update run with nothing
# changed; the tools copy into an empty folder and rsync updates its copy.
# Then both first backups once more while VK_BENCH_LOAD busy loops (default:
# one per processor, 0 leaves these jobs out) keep every processor busy.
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
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(mixed small flat small10k small50k)
. bench/program_bench.sh
need_tools rsync cp python3 /usr/bin/time
build_program
mkdir -p "$WORK"

make_tree() {  # make_tree KIND DIR
  [ -d "$2" ] && return
  echo "Generating $1 in $2"
  python3 - "$1" "$2.part" "$MB" <<'PY'
import os, random, sys
kind, root, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
rnd = random.Random(7)
words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9))) for _ in range(3000)]
pool = bytearray()
while len(pool) < 4 << 20:
    pool += b" ".join(rnd.choice(words) for _ in range(12)) + b"\n"
pool = bytes(pool)
def text(size):
    # Slices of a text pool at random places: compressible, not repeated.
    out = bytearray()
    while len(out) < size:
        start = rnd.randrange(len(pool) - 65536)
        out += pool[start:start + min(65536, size - len(out))]
    return bytes(out)
def write(path, size, random_bytes):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(os.urandom(size) if random_bytes else text(size))
if kind == "mixed":
    per = mb * 1000 * 1000 // 2000
    for i in range(2000):
        d = os.path.join(root, "d%02d" % (i % 40), "s%d" % (i % 7))
        write(os.path.join(d, "f%05d.%s" % (i, "bin" if i % 2 else "txt")), max(0, int(per * rnd.uniform(0.2, 1.8))), i % 2)
else:
    files = {"small10k": 10000, "small50k": 50000}.get(kind, 100000)
    folders = 1 if kind == "flat" else files // 20
    for i in range(files):
        d = root if folders == 1 else os.path.join(root, "d%03d" % (i % folders // 100), "s%04d" % (i % folders))
        write(os.path.join(d, "f%06d.%s" % (i, "bin" if i % 2 else "txt")), rnd.randint(0, 16384), i % 2)
PY
  mv "$2.part" "$2"
}

task() {  # task FILE SOURCE DEST MAXLOAD
  {
    printf '\xff\xfe'
    printf '[Global]\nDestination=%s\nDestMode=2\nCompress=0\nMaxLoad=%s\nLogFile=1\nLogName=%s\nDirCount=1\n[Dir000]\nSource=%s\nBackupMode=1\n' \
      "$3" "$4" "$WORK/run.log" "$2" | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE
  } > "$1"
}
run_vk=(env HOME="$WORK" XDG_CONFIG_HOME="$WORK/cfg" XDG_STATE_HOME="$WORK/state" "$VK" -force -prompt:quiet)
# timed NAME COMMAND...: appends the seconds (sync included) to times_NAME and
# the peak memory in KiB to rss_NAME.
timed() {
  local name=$1 t0 t1
  shift
  sync
  t0=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$WORK/rss" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  sync
  t1=$EPOCHREALTIME
  echo "$t0 $t1" | awk '{printf "%.4f\n", $2 - $1}' >> "$WORK/times_$name"
  tail -n1 "$WORK/rss" >> "$WORK/rss_$name"
}
# loaded COMMAND...: runs the command while LOAD busy loops run beside it.
busy=()
stop_busy() {
  [ ${#busy[@]} -gt 0 ] || return 0
  kill "${busy[@]}" 2>/dev/null || true
  wait "${busy[@]}" 2>/dev/null || true
  busy=()
}
trap stop_busy EXIT
loaded() {
  local i
  for ((i = 0; i < LOAD; i++)); do
    yes >/dev/null &
    busy+=($!)
  done
  "$@"
  stop_busy
}
median() { python3 -c "import statistics,sys; print(statistics.median(float(l) for l in open(sys.argv[1])))" "$1"; }
report() {  # report LABEL OURS TOOL...
  local label=$1 ours=$2 line
  shift 2
  local m rss
  m=$(median "$WORK/times_$ours")
  rss=$(python3 -c "print(max(int(l) for l in open('$WORK/rss_$ours')) // 1024)")
  line=$(printf '%-34s %8.3f s  peak %4s MB' "$label" "$m" "$rss")
  for tool in "$@"; do
    local t
    t=$(median "$WORK/times_$tool")
    line+=$(python3 -c "print('  %.2f x %s (%.3f s)' % ($m / $t if $t > 0 else 0, '${tool%%_*}'.replace('-', ' '), $t))")
  done
  echo "$line"
}

if [ "${VK_BENCH_GENERATE_ONLY:-0}" = 1 ]; then
  for kind in "${trees[@]}"; do make_tree "$kind" "$WORK/tree-$kind"; done
  exit 0
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in "${trees[@]}"; do
  src="$WORK/tree-$kind"
  make_tree "$kind" "$src"
  rm -f "$WORK"/times_* "$WORK"/rss_*
  rm -rf "$WORK/dst"
  mkdir -p "$WORK/dst"
  for round in $(seq 1 "$ROUNDS"); do
    task "$WORK/full0.buj" "$src" "$WORK/dst/vk0" 0
    task "$WORK/full1.buj" "$src" "$WORK/dst/vk1" 1
    # Each first backup follows the removal of its own last copy: removing
    # a large tree leaves the file system busy for a while after its sync,
    # and no tool is to be the only one that pays for it.
    rm -rf "$WORK/dst/vk0"
    timed vk_full "${run_vk[@]}" "$WORK/full0.buj"
    rm -rf "$WORK/dst/cp"
    timed cp-a_full cp -a "$src/." "$WORK/dst/cp"
    rm -rf "$WORK/dst/rsync"
    timed rsync-a_full rsync -a "$src/" "$WORK/dst/rsync/"
    rm -rf "$WORK/dst/vk1"
    timed vk_full_maxload "${run_vk[@]}" "$WORK/full1.buj"
    timed vk_same "${run_vk[@]}" "$WORK/full0.buj"
    timed rsync-a_same rsync -a "$src/" "$WORK/dst/rsync/"
    if [ "$LOAD" -gt 0 ]; then
      rm -rf "$WORK/dst/vk0"
      loaded timed vk_loaded "${run_vk[@]}" "$WORK/full0.buj"
      rm -rf "$WORK/dst/vk1"
      loaded timed vk_loaded_maxload "${run_vk[@]}" "$WORK/full1.buj"
    fi
  done
  rm -rf "$WORK/dst"
  echo "== $kind: medians of $ROUNDS alternating rounds"
  report "first backup, MaxLoad=0" vk_full rsync-a_full cp-a_full
  report "first backup, MaxLoad=1" vk_full_maxload rsync-a_full vk_full
  report "no-change update run" vk_same rsync-a_same
  files=$(find "$src/" -type f | wc -l)
  python3 -c "print('%-34s %8.1f us per file' % ('first backup, MaxLoad=0', $(median "$WORK/times_vk_full") * 1e6 / $files))"
  python3 -c "print('%-34s %8.1f us per file' % ('no-change update run', $(median "$WORK/times_vk_same") * 1e6 / $files))"
  if [ "$LOAD" -gt 0 ]; then
    report "under $LOAD busy loops, MaxLoad=0" vk_loaded rsync-a_full
    report "under $LOAD busy loops, MaxLoad=1" vk_loaded_maxload vk_loaded
  fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
