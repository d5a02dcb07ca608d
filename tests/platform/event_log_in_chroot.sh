#!/bin/bash
# Runs the syslog test of the platform test program in a chroot whose "/" is
# a plain folder, no mount point, as a build chroot has it: the test cannot
# make its mounts private there and must be skipped with its reason, never
# fail. The chroot's mounts live in a mount namespace of their own and end
# with it. Needs root.
# usage: event_log_in_chroot.sh PLATFORM_TESTS
set -euo pipefail
program=$(readlink -f "$1")
top=$(mktemp -d)
trap 'rm -rf --one-file-system "$top"' EXIT
unshare --mount --propagation private bash -s "$program" "$top" <<'INNER'
set -euo pipefail
program=$1 top=$2
mount -t tmpfs tmpfs "$top"
root=$top/root
mkdir "$root"
for d in bin sbin lib lib32 lib64 libx32; do
  if [ -L "/$d" ]; then ln -s "$(readlink "/$d")" "$root/$d"
  elif [ -d "/$d" ]; then mkdir "$root/$d" && mount --rbind "/$d" "$root/$d"; fi
done
for d in usr etc dev sys; do mkdir "$root/$d" && mount --rbind "/$d" "$root/$d"; done
mkdir "$root/proc" "$root/tmp"
mount -t proc proc "$root/proc"
mount -t tmpfs tmpfs "$root/tmp"
folder=$(dirname "$program")
mkdir -p "$root$folder"
mount --bind "$folder" "$root$folder"
if chroot "$root" mountpoint -q /; then
  echo "the chroot's \"/\" is a mount point: nothing is shown" >&2
  exit 2
fi
set +e
chroot "$root" "$program" --gtest_filter='EventLogSyslog.*' > "$top/out" 2>&1
code=$?
set -e
cat "$top/out"
if [ "$code" -ne 0 ]; then echo "the test failed in the chroot (exit $code)" >&2; exit 1; fi
grep -q '\[  SKIPPED \] EventLogSyslog.ReachesTheLogSocket' "$top/out" || { echo "not skipped" >&2; exit 1; }
grep -q 'no mount point' "$top/out" || { echo "skipped without its reason" >&2; exit 1; }
INNER
