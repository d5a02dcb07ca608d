#!/usr/bin/env python3
"""Runs scripts/test with stand-ins for the machine's set-up, cmake, ctest,
sudo and the fuzz targets, and fails unless VK_JOBS sets how many steps both
builds and the suite run at once (one per processor without it), and unless
the README says what the script costs and where it builds: the number of
fuzz targets the script names, at least the build steps it claims (counted
in BUILD_DIR), and the build folders.

usage: check_test_script.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

CMAKE = r'''#!/bin/bash
echo "cmake $*" >> "$STUB_LOG"
# The fuzz build makes its targets: stand-ins that succeed.
if [ "$1" = --build ]; then
  dir=$2
  while [ $# -gt 0 ] && [ "$1" != --target ]; do shift; done
  [ $# -gt 0 ] && shift
  mkdir -p "$dir/tests/fuzz"
  for t in "$@"; do printf '#!/bin/sh\nexit 0\n' > "$dir/tests/fuzz/$t"; chmod +x "$dir/tests/fuzz/$t"; done
fi
exit 0
'''
CTEST = '#!/bin/bash\necho "ctest $*" >> "$STUB_LOG"\n'
SUDO = '#!/bin/bash\nwhile [[ "$1" == --* ]]; do shift; done\nexec "$@"\n'
NPROC = '#!/bin/sh\necho 7\n'


def run(source, jobs):
    """The cmake and ctest calls of one run of the script, with VK_JOBS=jobs (None: unset)."""
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "scripts"))
        shutil.copy(os.path.join(source, "scripts", "test"), os.path.join(tmp, "scripts", "test"))
        with open(os.path.join(tmp, "scripts", "setup"), "w") as f:
            f.write("exit 0\n")
        stubs = os.path.join(tmp, "bin")
        os.makedirs(stubs)
        for name, text in (("cmake", CMAKE), ("ctest", CTEST), ("sudo", SUDO), ("nproc", NPROC),
                           ("clang", "#!/bin/sh\n"), ("clang++", "#!/bin/sh\n")):
            path = os.path.join(stubs, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        log = os.path.join(tmp, "calls")
        env = {"PATH": stubs + ":/usr/bin:/bin", "HOME": tmp, "STUB_LOG": log}
        if jobs is not None:
            env["VK_JOBS"] = jobs
        result = subprocess.run(["bash", os.path.join(tmp, "scripts", "test")], cwd=tmp, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
        if result.returncode != 0:
            sys.exit("scripts/test failed with its stand-ins:\n" + result.stdout)
        with open(log) as f:
            return f.read().splitlines()


def main():
    source, build = sys.argv[1], sys.argv[2]
    failures = []
    for jobs, expected in ((None, "7"), ("2", "2")):
        calls = run(source, jobs)
        steps = [c for c in calls if c.startswith("cmake --build") or c.startswith("ctest")]
        if len(steps) != 3:
            failures.append("expected two builds and one ctest call, got: %s" % calls)
        for call in steps:
            if ("-j" + expected) not in call.split():
                failures.append("VK_JOBS=%s: %r does not run %s at once" % (jobs, call, expected))

    with open(os.path.join(source, "scripts", "test")) as f:
        script = f.read()
    targets = re.search(r"FUZZ_TARGETS=\(([^)]*)\)", script).group(1).split()
    with open(os.path.join(source, "README.md")) as f:
        readme = re.sub(r"\s+", " ", f.read())
    section = readme[readme.index("bash scripts/test"):readme.index("## Try it")]
    for needed in ("VK_JOBS", "`build/test`", "`build/fuzz`", "%d fuzz targets" % len(targets)):
        if needed not in section:
            failures.append("the README's part on scripts/test does not say " + needed)
    claimed = re.search(r"over (\d+) build steps", section)
    if not claimed:
        failures.append("the README's part on scripts/test does not say how many build steps it takes")
    else:
        commands = subprocess.run(["ninja", "-C", build, "-t", "commands"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True).stdout.splitlines()
        if len(commands) < int(claimed.group(1)):
            failures.append("the README claims over %s build steps; the build has %d" %
                            (claimed.group(1), len(commands)))
    if failures:
        sys.exit("\n".join(failures))
    print("scripts/test: VK_JOBS honoured; README matches (%d fuzz targets)" % len(targets))


main()
