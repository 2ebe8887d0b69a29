#!/usr/bin/env python3
"""Plants each fault of faults.py, one at a time, in a scratch copy of the
source tree and shows that the test suite fails for every one of them.

    tests/planted/run.py [--keep] [--jobs N] [NAME ...]

A fault replaces one exact piece of a source file with another. The copy is
built once; each fault is then applied, the tests rebuilt and run, and the
file restored. A fault the suite does not catch is reported and makes the
script exit 1; so does a fault whose text no longer stands in its file
(update faults.py after changing that code).
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
from faults import FAULTS  # noqa: E402


def copy_tree(target):
    # The files git knows, as they are in the working tree.
    listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=ROOT,
                            check=True, capture_output=True).stdout.split(b"\0")
    for name in filter(None, listed):
        source = ROOT / name.decode()
        if source.is_file():
            destination = target / name.decode()
            destination.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, destination)


def run(command, cwd, log):
    with open(log, "ab") as out:
        return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT).returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("names", nargs="*", help="only these faults")
    parser.add_argument("--keep", action="store_true", help="keep the scratch copy")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    faults = [f for f in FAULTS if not args.names or f["name"] in args.names]
    unknown = set(args.names) - {f["name"] for f in FAULTS}
    if unknown:
        sys.exit("no such fault: " + ", ".join(sorted(unknown)))

    scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvalen-planted-"))
    source, build, log = scratch / "src", scratch / "build", scratch / "log.txt"
    copy_tree(source)
    jobs = str(args.jobs)
    if run(["cmake", "-S", str(source), "-B", str(build), "-G", "Ninja"], scratch, log) or \
            run(["cmake", "--build", str(build), "-j", jobs], scratch, log) or \
            run(["ctest", "--test-dir", str(build), "-j", jobs], scratch, log):
        sys.exit(f"the unchanged copy does not build and pass; see {log}")

    survived = []
    unbuilt = []
    for fault in faults:
        path = source / fault["file"]
        original = path.read_text()
        if original.count(fault["old"]) != 1:
            print(f"STALE     {fault['name']}: its text stands {original.count(fault['old'])} "
                  f"times in {fault['file']}")
            survived.append(fault["name"])
            continue
        path.write_text(original.replace(fault["old"], fault["new"]))
        try:
            with open(log, "a") as out:
                out.write(f"\n==== {fault['name']}\n")
            built = run(["cmake", "--build", str(build), "-j", jobs], scratch, log) == 0
            caught = not built or run(["ctest", "--test-dir", str(build), "-j", jobs,
                                       "--timeout", "300"], scratch, log) != 0
        finally:
            path.write_text(original)
            # Restored files must not look older than their objects.
            os.utime(path)
        # A fault that does not build shows nothing about the tests: said so,
        # so that a stale entry is seen.
        label = "caught" if built and caught else "NO BUILD" if not built else "SURVIVED"
        print(f"{label:9} {fault['name']}: {fault['what']}")
        if not built:
            unbuilt.append(fault["name"])
        if not caught:
            survived.append(fault["name"])
    run(["cmake", "--build", str(build), "-j", jobs], scratch, log)

    if args.keep or survived:
        print(f"scratch copy and log: {scratch}")
    else:
        shutil.rmtree(scratch)
    if unbuilt:
        print(f"{len(unbuilt)} of {len(faults)} faults do not build (their entries may be stale): "
              f"{', '.join(unbuilt)}")
    if survived:
        print(f"{len(survived)} of {len(faults)} faults not caught: {', '.join(survived)}")
        sys.exit(1)
    print(f"all {len(faults)} faults caught")


if __name__ == "__main__":
    main()
