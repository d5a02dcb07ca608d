#!/usr/bin/env python3
"""Configures a release build as scripts/demo does and fails when it uses a
file under /usr that no package of the demo's list brings, itself or through
its dependencies. Reads only the local package database and apt's cache.

usage: check_packages.py CMAKE SOURCE_DIR PACKAGE_LIST
"""
import os
import re
import subprocess
import sys
import tempfile

# Found when present, never required: a machine without them builds the same.
OPTIONAL_ENTRIES = {
    "CCACHE_PROGRAM",        # our compiler cache launcher
    "OPENGL_glu_LIBRARY",    # an optional part of the OpenGL search Qt makes
}


def read_list(path):
    names = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                names.append(line)
    return names


def configure(cmake, source, build):
    result = subprocess.run(
        [cmake, "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DVK_BUILD_TESTS=OFF"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit("the release configure failed:\n" + result.stdout)


def used_paths(cache_file):
    """Cache entries of type PATH or FILEPATH that name something under /usr."""
    entries = {}
    pattern = re.compile(r"^([A-Za-z0-9_.+-]+):(?:FILEPATH|PATH)=(/usr/.*)$")
    with open(cache_file, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = pattern.match(line.rstrip("\n"))
            # CMAKE_INSTALL_* say where an install goes, not what the build uses.
            if m and m.group(1) not in OPTIONAL_ENTRIES and not m.group(1).startswith("CMAKE_INSTALL_"):
                entries[m.group(1)] = m.group(2)
    return entries


def candidates(path):
    """The names dpkg may know a file by: as given and resolved, each also
    without /usr (files a package lists under /lib or /bin on merged systems)."""
    names = []
    for p in (path, os.path.realpath(path)):
        names.append(p)
        if p.startswith("/usr/"):
            names.append(p[len("/usr"):])
    return list(dict.fromkeys(names))


def owners(paths):
    """Maps each path to the packages that own it (several for a folder)."""
    result = subprocess.run(["dpkg-query", "-S", *paths], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    found = {}
    for line in result.stdout.splitlines():
        if line.startswith("diversion "):
            continue
        packages, sep, path = line.partition(": ")
        if not sep:
            continue
        found.setdefault(path, set()).update(p.strip().split(":")[0] for p in packages.split(","))
    return found


def closure(packages):
    result = subprocess.run(
        ["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests", "--no-conflicts",
         "--no-breaks", "--no-replaces", "--no-enhances", *packages],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit("apt-cache depends failed (are the package lists there?):\n" + result.stderr)
    names = set()
    for line in result.stdout.splitlines():
        if line and not line[0].isspace():
            names.add(line.strip("<>").split(":")[0])
    missing = [p for p in packages if p not in names]
    if missing:
        sys.exit("apt-cache knows no package " + ", ".join(missing))
    return names


def main():
    cmake, source, package_list = sys.argv[1:4]
    wanted = read_list(package_list)
    with tempfile.TemporaryDirectory(prefix="vk-packages-") as build:
        configure(cmake, source, build)
        entries = used_paths(os.path.join(build, "CMakeCache.txt"))
    if not entries:
        sys.exit("the release configure named nothing under /usr: the check sees nothing")
    allowed = closure(wanted)
    all_names = sorted({n for path in entries.values() for n in candidates(path)})
    owned = owners(all_names)
    faults = []
    for entry, path in sorted(entries.items()):
        packages = set().union(*(owned.get(n, set()) for n in candidates(path)))
        if not packages:
            faults.append(f"{entry}={path}: no package owns it")
        elif not packages & allowed:
            faults.append(f"{entry}={path}: from {', '.join(sorted(packages))}, "
                          f"outside what {os.path.basename(package_list)} brings")
    for fault in faults:
        print(fault)
    print(f"{len(entries)} paths of the release configure checked against {len(allowed)} packages, "
          f"{len(faults)} outside")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
