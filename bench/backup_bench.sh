#!/usr/bin/env bash
# Times a first plain-copy backup and an unchanged update run of a generated
# tree (VK_BENCH_FILES files, VK_BENCH_MB megabytes in all, half of them
# random bytes, half text) next to `cp -a` and `rsync -a` on the same tree,
# the gzip processing mode next to `gzip -6` per file, and the backup into one
# zip archive (deflate, then AES-256) next to `zip -r -6` and
# `7z a -tzip -mem=AES256`. Rounds alternate between the tools; each figure is
# the median of VK_BENCH_ROUNDS rounds, printed as a ratio to the standard tool
# (below 1 = faster than it).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VK_BENCH_BUILD_DIR:-build/bench}
WORK=${BENCH_DIR:-/tmp/vk-backup-bench}
FILES=${VK_BENCH_FILES:-2000}
MB=${VK_BENCH_MB:-800}
ROUNDS=${VK_BENCH_ROUNDS:-3}
for tool in rsync gzip zip 7z python3; do command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 2; }; done
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_SANITIZE=OFF -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target vaultkeep stored_password -j3 >/dev/null
VK="$BUILD/vaultkeep"
PASSWORD="bench password"
STORED_PASSWORD=$("$BUILD/bench/stored_password" "$PASSWORD")

tree="$WORK/tree-$FILES-$MB"
if [ ! -d "$tree" ]; then
  echo "Generating $FILES files, $MB MB in $tree"
  python3 - "$tree" "$FILES" "$MB" <<'PY'
import os, random, sys
root, files, mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(7)
words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9))) for _ in range(3000)]
per = mb * 1000 * 1000 // files
for i in range(files):
    d = os.path.join(root, "d%02d" % (i % 40), "s%d" % (i % 7))
    os.makedirs(d, exist_ok=True)
    size = max(0, int(per * rnd.uniform(0.2, 1.8)))
    with open(os.path.join(d, "f%05d.%s" % (i, "bin" if i % 2 else "txt")), "wb") as f:
        if i % 2:
            f.write(os.urandom(size))
        else:
            out = bytearray()
            while len(out) < size:
                out += b" ".join(rnd.choice(words) for _ in range(12)) + b"\n"
            f.write(out[:size])
PY
fi

task() {  # task FILE DEST COMPRESS [LAYOUT [EXTRA-LINES]]
  {
    printf '\xff\xfe'
    printf '[Global]\nDestination=%s\nDestMode=%s\nCompress=%s\nZipName=vk.zip\n%sLogFile=1\nLogName=%s\nDirCount=1\n[Dir000]\nSource=%s\nBackupMode=1\n' \
      "$2" "${4:-2}" "$3" "${5:-}" "$WORK/run.log" "$tree" | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE
  } > "$1"
}
now() { date +%s.%N; }
timed() { local t0; t0=$(now); "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; python3 -c "print($(now)-$t0)"; }
run_vk() { HOME="$WORK" XDG_CONFIG_HOME="$WORK/cfg" XDG_STATE_HOME="$WORK/state" "$VK" -force -prompt:quiet "$1"; }
gzip_each() {  # gzip -6 every file of the tree into $1, one file at a time
  (cd "$tree" && find . -type d -exec mkdir -p "$1/{}" \; && find . -type f -exec sh -c 'gzip -6 -c "$1" > "$2/$1.gz"' _ {} "$1" \;)
}
zip_tree() { (cd "$tree" && zip -q -r -6 "$1" .); }
seven_aes() { 7z a -tzip -mem=AES256 -p"$PASSWORD" "$1" "$tree/." >/dev/null; }
median() { python3 -c "import statistics,sys; print(statistics.median(float(x) for x in sys.argv[1:]))" "$@"; }

declare -a vk_first vk_same cp_first rsync_first rsync_same vk_gz gz_each vk_zip zip_r vk_aes seven
for round in $(seq 1 "$ROUNDS"); do
  rm -rf "$WORK/dst"; mkdir -p "$WORK/dst"
  task "$WORK/plain.buj" "$WORK/dst/vk" 0
  task "$WORK/gz.buj" "$WORK/dst/vkgz" 1
  task "$WORK/zip.buj" "$WORK/dst/vkzip" 1 4
  task "$WORK/aes.buj" "$WORK/dst/vkaes" 1 4 $'Encrypt=3\nFixPassword=1\nPassword='"$STORED_PASSWORD"$'\n'
  sync
  vk_first+=("$(timed run_vk "$WORK/plain.buj")")
  cp_first+=("$(timed cp -a "$tree" "$WORK/dst/cp")")
  rsync_first+=("$(timed rsync -a "$tree/" "$WORK/dst/rsync/")")
  vk_same+=("$(timed run_vk "$WORK/plain.buj")")
  rsync_same+=("$(timed rsync -a "$tree/" "$WORK/dst/rsync/")")
  vk_gz+=("$(timed run_vk "$WORK/gz.buj")")
  gz_each+=("$(timed gzip_each "$WORK/dst/gz")")
  vk_zip+=("$(timed run_vk "$WORK/zip.buj")")
  zip_r+=("$(timed zip_tree "$WORK/dst/zip-r.zip")")
  vk_aes+=("$(timed run_vk "$WORK/aes.buj")")
  seven+=("$(timed seven_aes "$WORK/dst/7z-aes.zip")")
  echo "round $round done"
done
rm -rf "$WORK/dst"
m() { median "$@"; }
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
a=$(m "${vk_first[@]}"); b=$(m "${cp_first[@]}"); c=$(m "${rsync_first[@]}")
d=$(m "${vk_same[@]}"); e=$(m "${rsync_same[@]}"); f=$(m "${vk_gz[@]}"); g=$(m "${gz_each[@]}")
h=$(m "${vk_zip[@]}"); i=$(m "${zip_r[@]}"); j=$(m "${vk_aes[@]}"); k=$(m "${seven[@]}")
echo "Tree: $FILES files, $MB MB, half random; medians of $ROUNDS alternating rounds"
printf 'first backup, plain copies  %7.2f s  %s x cp -a (%.2f s)  %s x rsync -a (%.2f s)\n' "$a" "$(ratio "$a" "$b")" "$b" "$(ratio "$a" "$c")" "$c"
printf 'no-change update run        %7.2f s  %s x rsync -a (%.2f s)\n' "$d" "$(ratio "$d" "$e")" "$e"
printf 'first backup, gzip mode     %7.2f s  %s x gzip -6 per file (%.2f s)\n' "$f" "$(ratio "$f" "$g")" "$g"
printf 'one zip archive, deflate    %7.2f s  %s x zip -r -6 (%.2f s)\n' "$h" "$(ratio "$h" "$i")" "$i"
printf 'one zip archive, AES-256    %7.2f s  %s x 7z a -tzip -mem=AES256 (%.2f s)\n' "$j" "$(ratio "$j" "$k")" "$k"
