#!/usr/bin/env python3
"""Plants each fault of faults.py, one at a time, in a scratch copy of the
source tree and shows that the test suite fails for every one of them.

    tests/planted/run.py [--keep] [--workers W] [--jobs N] [NAME ...]
    tests/planted/run.py --check

A fault replaces one piece of a source file with another. The piece is found
by its text with any run of blanks and line ends matching any other (and
none after an opening or before a closing bracket), so that reformatting the
code does not lose it; it must stand exactly once. Each worker builds its own
copy once; each fault is then applied there, the tests rebuilt and run, and
the file restored. A fault the suite does not catch is reported and makes the
script exit 1; so does a fault whose text no longer stands in its file
(update faults.py after changing that code). --check only looks for every
fault's text, builds nothing, and takes a second: the test suite runs it.
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
from faults import FAULTS  # noqa: E402


def anchor(old):
    """A pattern for `old` that reformatting of blanks and line breaks keeps."""
    # Blanks that begin or end the text stand as they are, so that a fault
    # takes no line end or indentation beyond its own text.
    core = old.strip()
    start = old[:len(old) - len(old.lstrip())]
    end = old[len(old.rstrip()):]
    pattern = re.escape(start)
    for piece in re.split(r"(\s+)", core):
        if not piece:
            continue
        pattern += r"\s+" if piece.isspace() else re.escape(piece)
    pattern += re.escape(end)
    # A line may be broken after an opening bracket or before a closing one.
    pattern = re.sub(r"(\\\(|\\\[|\\\{)", r"\1\\s*", pattern)
    pattern = re.sub(r"(\\\)|\\\]|\\\})", r"\\s*\1", pattern)
    return re.compile(pattern)


def planted(text, fault):
    """The text with the fault planted, or the number of places it stands."""
    matches = list(anchor(fault["old"]).finditer(text))
    if len(matches) != 1:
        return len(matches)
    m = matches[0]
    return text[:m.start()] + fault["new"] + text[m.end():]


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


def check(faults):
    stale = []
    for fault in faults:
        path = ROOT / fault["file"]
        found = planted(path.read_text(), fault) if path.is_file() else 0
        if isinstance(found, int):
            print(f"STALE     {fault['name']}: its text stands {found} times in {fault['file']}")
            stale.append(fault["name"])
    if stale:
        sys.exit(f"{len(stale)} of {len(faults)} faults stand nowhere or more than once")
    print(f"all {len(faults)} faults stand once in their files")


class Worker:
    """A scratch copy of the tree with a build of its own."""

    def __init__(self, scratch, index, jobs):
        self.root = scratch / f"worker-{index}"
        self.source, self.build = self.root / "src", self.root / "build"
        self.log = self.root / "log.txt"
        self.jobs = str(jobs)
        self.root.mkdir()
        copy_tree(self.source)
        if run(["cmake", "-S", str(self.source), "-B", str(self.build), "-G", "Ninja"],
               self.root, self.log) or self.rebuild() or self.test() != 0:
            raise RuntimeError(f"the unchanged copy does not build and pass; see {self.log}")

    def rebuild(self):
        return run(["cmake", "--build", str(self.build), "-j", self.jobs], self.root, self.log)

    def test(self):
        # The routed flow (label "flow") takes most of a minute and only
        # repeats what the floorplan's and the readers' own tests check.
        return run(["ctest", "--test-dir", str(self.build), "-j", self.jobs, "--timeout", "300",
                    "-LE", "flow"], self.root, self.log)

    def plant(self, fault):
        path = self.source / fault["file"]
        original = path.read_text()
        changed = planted(original, fault)
        if isinstance(changed, int):
            return "STALE"
        path.write_text(changed)
        try:
            with open(self.log, "a") as out:
                out.write(f"\n==== {fault['name']}\n")
            built = self.rebuild() == 0
            caught = not built or self.test() != 0
        finally:
            path.write_text(original)
            # Restored files must not look older than their objects.
            os.utime(path)
        # A fault that does not build shows nothing about the tests: said so,
        # so that a stale entry is seen.
        return "caught" if built and caught else "NO BUILD" if not built else "SURVIVED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("names", nargs="*", help="only these faults")
    parser.add_argument("--keep", action="store_true", help="keep the scratch copies")
    parser.add_argument("--check", action="store_true", help="only find each fault's text")
    cores = os.cpu_count() or 2
    parser.add_argument("--workers", type=int, default=max(1, min(4, cores // 4)),
                        help="scratch copies planting faults at once")
    parser.add_argument("--jobs", type=int, default=None, help="build jobs of each worker")
    args = parser.parse_args()
    faults = [f for f in FAULTS if not args.names or f["name"] in args.names]
    unknown = set(args.names) - {f["name"] for f in FAULTS}
    if unknown:
        sys.exit("no such fault: " + ", ".join(sorted(unknown)))
    names = [f["name"] for f in FAULTS]
    if len(set(names)) != len(names):
        sys.exit("two faults share a name")
    if args.check:
        check(faults)
        return

    workers_wanted = max(1, min(args.workers, len(faults)))
    jobs = args.jobs or max(1, cores // workers_wanted)
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvalen-planted-"))
    with concurrent.futures.ThreadPoolExecutor(workers_wanted) as pool:
        try:
            workers = list(pool.map(lambda i: Worker(scratch, i, jobs), range(workers_wanted)))
        except RuntimeError as error:
            sys.exit(str(error))
    free = list(workers)
    lock = threading.Condition()

    def plant(fault):
        with lock:
            lock.wait_for(lambda: free)
            worker = free.pop()
        try:
            label = worker.plant(fault)
        finally:
            with lock:
                free.append(worker)
                lock.notify()
        print(f"{label:9} {fault['name']}: {fault['what']}", flush=True)
        return fault["name"], label

    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        results = list(pool.map(plant, faults))
    survived = [name for name, label in results if label in ("SURVIVED", "STALE")]
    unbuilt = [name for name, label in results if label == "NO BUILD"]

    if args.keep or survived:
        print(f"scratch copies and logs: {scratch}")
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
