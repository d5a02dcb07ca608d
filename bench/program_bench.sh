# Sourced by the benches that run the program itself (from the repository's
# root, with BUILD set): fails when one of the given tools is missing, builds
# the program optimised unless VK_BENCH_NO_BUILD=1, and sets VK to it.
# The callers set WORK (trees, copies and figures), MB (size of the mixed
# tree) and LOAD (busy loops for `loaded`) before they call what follows.
need_tools() {  # need_tools TOOL ...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 2; }
  done
}
build_program() {
  if [ "${VK_BENCH_NO_BUILD:-0}" != 1 ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_SANITIZE=OFF -DVK_BUILD_TESTS=OFF >/dev/null
    cmake --build "$BUILD" --target vaultkeep -j3 >/dev/null
  fi
  case $BUILD in /*) VK=$BUILD/vaultkeep ;; *) VK=$PWD/$BUILD/vaultkeep ;; esac
  # An unattended run with its settings under WORK.
  run_vk=(env HOME="$WORK" XDG_CONFIG_HOME="$WORK/cfg" XDG_STATE_HOME="$WORK/state" "$VK" -force -prompt:quiet)
}

# Trees: mixed (2,000 files of MB megabytes in all, half random, half text,
# in 280 folders), small (100,000 files of 0-16 KiB in 5,000 folders), flat
# (the same in one folder), small10k and small50k (10,000 and 50,000 files),
# flat50k and flat200k (50,000 and 200,000 files in one folder).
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
    files = {"small10k": 10000, "small50k": 50000, "flat50k": 50000, "flat200k": 200000}.get(kind, 100000)
    folders = 1 if kind.startswith("flat") else files // 20
    for i in range(files):
        d = root if folders == 1 else os.path.join(root, "d%03d" % (i % folders // 100), "s%04d" % (i % folders))
        write(os.path.join(d, "f%06d.%s" % (i, "bin" if i % 2 else "txt")), rnd.randint(0, 16384), i % 2)
PY
  mv "$2.part" "$2"
}

# age_half DIR: files whose name's digits make an even number get a time
# 60 days back, so that a clean-up by age deletes half of the tree.
age_half() {
  python3 - "$1" <<'PY'
import os, sys, time
old = time.time() - 60 * 86400
for root, dirs, files in os.walk(sys.argv[1]):
    for f in files:
        digits = "".join(c for c in f if c.isdigit())
        if digits and int(digits) % 2 == 0:
            os.utime(os.path.join(root, f), (old, old))
PY
}
# task_file FILE TEXT: a task file as the program writes them, UTF-16 LE with
# byte-order mark and CR LF.
task_file() {
  python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\xff\xfe" + sys.argv[2].replace("\n", "\r\n").encode("utf-16-le"))' "$1" "$2"
}
backup_task() {  # backup_task FILE SOURCE DEST MAXLOAD
  {
    printf '\xff\xfe'
    printf '[Global]\nDestination=%s\nDestMode=2\nCompress=0\nMaxLoad=%s\nLogFile=1\nLogName=%s\nDirCount=1\n[Dir000]\nSource=%s\nBackupMode=1\n' \
      "$3" "$4" "$WORK/run.log" "$2" | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE
  } > "$1"
}
# The sync a timed command starts and ends with: of every file system, or
# with SYNC_FS set only of the one holding that folder, so that benches on
# other file systems side by side do not wait for each other's data.
sync_timed() { if [ -n "${SYNC_FS:-}" ]; then sync -f "$SYNC_FS"; else sync; fi; }
# timed NAME COMMAND...: appends the seconds (sync included) to times_NAME,
# the processor time (user + system, all threads and children) to cpu_NAME
# and the peak memory in KiB to rss_NAME. In a round with TRACE=1 it runs
# the command under `strace -c -f` instead and appends its number of system
# calls (all processes and threads) to calls_NAME.
timed() {
  local name=$1 t0 t1
  shift
  sync_timed
  if [ "${TRACE:-0}" = 1 ]; then
    strace -f -c -o "$WORK/strace" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    awk '$NF == "total" {print $4}' "$WORK/strace" >> "$WORK/calls_$name"
    return 0
  fi
  t0=$EPOCHREALTIME
  /usr/bin/time -f '%M %U %S' -o "$WORK/rss" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  sync_timed
  t1=$EPOCHREALTIME
  echo "$t0 $t1" | awk '{printf "%.4f\n", $2 - $1}' >> "$WORK/times_$name"
  tail -n1 "$WORK/rss" | awk '{print $1}' >> "$WORK/rss_$name"
  tail -n1 "$WORK/rss" | awk '{printf "%.2f\n", $2 + $3}' >> "$WORK/cpu_$name"
}
# traced COMMAND...: runs COMMAND (a round of timed jobs) once more with
# every job under strace when VK_BENCH_STRACE=1 (`report` then gives the
# calls per file); its times are not kept.
traced() {
  [ "${VK_BENCH_STRACE:-0}" = 1 ] || return 0
  need_tools strace
  TRACE=1 "$@"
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
  # System calls do not depend on the load: a traced round leaves these out.
  [ "${TRACE:-0}" != 1 ] || return 0
  for ((i = 0; i < LOAD; i++)); do
    yes >/dev/null &
    busy+=($!)
  done
  "$@"
  stop_busy
}
median() { python3 -c "import statistics,sys; print(statistics.median(float(l) for l in open(sys.argv[1])))" "$1"; }
# report LABEL OURS TOOL...: ours and each tool side by side: wall time and
# processor time (medians; in brackets processor time over wall time, the
# share of one processor it took), peak memory (the largest), system calls per
# file when a traced round ran (FILES: the tree's number of files), and the
# ratios of wall and processor time to each tool's.
report() {
  local label=$1
  shift
  python3 - "$WORK" "${FILES:-0}" "$label" "$@" <<'PY'
import os, statistics, sys
work, files, label, names = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
def values(kind, name):
    path = os.path.join(work, "%s_%s" % (kind, name))
    return [float(l) for l in open(path)] if os.path.exists(path) else []
def med(kind, name):
    v = values(kind, name)
    return statistics.median(v) if v else 0.0
print(label)
wall0, cpu0 = med("times", names[0]), med("cpu", names[0])
for i, name in enumerate(names):
    wall, cpu = med("times", name), med("cpu", name)
    rss = max(values("rss", name) or [0]) / 1024
    calls = values("calls", name)
    who = "ours" if name.startswith("vk") else name.split("_")[0].replace("-", " ")
    # cpu / wall: the share of one processor the job took.
    line = "  %-16s wall %8.3f s  cpu %8.3f s (%3.0f %%)  peak %5.0f MB" % (who, wall, cpu, 100 * cpu / wall if wall else 0, rss)
    line += "  %6.1f calls/file" % (calls[-1] / files) if calls and files else "  %6s calls/file" % "-"
    if i > 0:
        line += "   ours/this: wall %.2f x  cpu %.2f x" % (wall0 / wall if wall else 0, cpu0 / cpu if cpu else 0)
    print(line)
PY
}

