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
# (the same in one folder), small10k and small50k (10,000 and 50,000 files).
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

backup_task() {  # backup_task FILE SOURCE DEST MAXLOAD
  {
    printf '\xff\xfe'
    printf '[Global]\nDestination=%s\nDestMode=2\nCompress=0\nMaxLoad=%s\nLogFile=1\nLogName=%s\nDirCount=1\n[Dir000]\nSource=%s\nBackupMode=1\n' \
      "$3" "$4" "$WORK/run.log" "$2" | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE
  } > "$1"
}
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

