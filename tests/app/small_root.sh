#!/bin/bash
# Runs a shell command line in a chroot whose "/" is a small tmpfs: the system
# folders (bin, lib, usr, etc, dev, sys, proc), the folder of the program, and
# HOME at their own paths, HOME/data at /data and HOME/backup at /backup.
# A backup of "/" there walks a tree the test knows. The mounts live in a mount
# namespace of their own and end with it; the network stays the machine's.
# Needs root. Ends with the command's exit code.
# usage: small_root.sh HOME PROGRAM_DIR COMMAND
set -euo pipefail
home=$(readlink -f "$1") program_dir=$(readlink -f "$2") command=$3
mkdir -p "$home/root" "$home/data" "$home/backup"
exec unshare --mount --propagation private bash -s "$home" "$program_dir" "$command" <<'INNER'
set -euo pipefail
home=$1 program_dir=$2 command=$3
root=$home/root
mount -t tmpfs tmpfs "$root"
for d in bin sbin lib lib32 lib64 libx32; do
  if [ -L "/$d" ]; then ln -s "$(readlink "/$d")" "$root/$d"
  elif [ -d "/$d" ]; then mkdir "$root/$d" && mount --rbind "/$d" "$root/$d"; fi
done
for d in usr etc dev sys; do mkdir "$root/$d" && mount --rbind "/$d" "$root/$d"; done
mkdir "$root/proc" && mount -t proc proc "$root/proc"
for d in "$program_dir" "$home"; do mkdir -p "$root$d" && mount --bind "$d" "$root$d"; done
for d in data backup; do mkdir "$root/$d" && mount --bind "$home/$d" "$root/$d"; done
exec chroot "$root" /bin/sh -c "$command"
INNER
