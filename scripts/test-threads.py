#!/usr/bin/env python3
"""Lists the threads each test file's suites start, by running them under strace.

    scripts/test-threads.py [--build DIR] [PATH-PART...]

Runs the suites of every test file (or of those whose path under tests/ contains one of the
PATH-PARTs) in the test program of the build folder (default: build), one file at a time, under
`strace -f`, and prints per file the names of the threads the test process started:

    NONE    the suites start no thread
    TIMER   only JUCE's timer thread, which posts the timers' callbacks to the test's thread
    THREADS any other thread (a thread without a name shows as "(unnamed)")

and whether tests/single-threaded-tests.txt names the file. A NONE or TIMER file belongs on that
list; a THREADS file must not be on it. Needs an X display for the windowed suites; settings go
to a temporary home.
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
TESTS = ROOT / "tests"
SUITE = re.compile(r"^\s*(?:TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\s*\(\s*(\w+)", re.M)
TIMER_THREAD = "JUCE Timer"


def test_files():
    left_out = ("plugin/", "support/", "effects/native/modules/")
    for path in sorted(TESTS.rglob("*Test*.cpp")):
        relative = path.relative_to(TESTS).as_posix()
        if not relative.startswith(left_out):
            yield relative, path


def listed_files():
    with open(TESTS / "single-threaded-tests.txt") as listing:
        return {line.strip() for line in listing if line.strip() and not line.startswith("#")}


def thread_names(program, suites):
    """The names of the threads the test process started while running the suites."""
    pattern = ":".join(f"{suite}.*:*/{suite}.*" for suite in suites)
    traces = tempfile.mkdtemp(prefix="test-threads")
    home = tempfile.mkdtemp(prefix="test-threads-home")
    try:
        environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config")
        run = subprocess.run(["strace", "-f", "-ff", "-qq", "-o", f"{traces}/t", "-e", "trace=clone,clone3,prctl,execve",
                              "-e", "signal=none", program, f"--gtest_filter={pattern}"],
                             env=environment, capture_output=True, text=True)
        logs = {int(name.rsplit(".", 1)[1]): open(os.path.join(traces, name)).read() for name in os.listdir(traces)}
    finally:
        shutil.rmtree(traces)
        shutil.rmtree(home)

    # The test process is the one that executed the program; its threads are what it and they
    # cloned with CLONE_THREAD (children that are processes of their own are left out).
    main = min(tid for tid, log in logs.items() if program in log.split("\n", 1)[0])
    threads = {main}
    grown = True
    while grown:
        grown = False
        for tid in list(threads):
            for line in logs.get(tid, "").splitlines():
                if line.startswith("clone") and "CLONE_THREAD" in line:
                    for child in re.findall(r"parent_tid=\[(\d+)\]", line) + re.findall(r"\) = (\d+)$", line):
                        if int(child) not in threads:
                            threads.add(int(child))
                            grown = True
    names = set()
    for tid in threads - {main}:
        named = re.findall(r'prctl\(PR_SET_NAME, "([^"]*)"', logs.get(tid, ""))
        names.add(named[-1] if named else "(unnamed)")
    return run.returncode, sorted(names)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("parts", nargs="*")
    arguments = parser.parse_args()
    program = str(pathlib.Path(arguments.build).resolve() / "tests" / "pelvanore_tests")
    listed = listed_files()
    misplaced = 0
    for relative, path in test_files():
        if arguments.parts and not any(part in relative for part in arguments.parts):
            continue
        suites = sorted(set(SUITE.findall(path.read_text(errors="replace"))))
        if not suites:
            continue
        status, names = thread_names(program, suites)
        kind = "NONE" if not names else "TIMER" if names == [TIMER_THREAD] else "THREADS"
        on_list = relative in listed
        if on_list != (kind != "THREADS"):
            misplaced += 1
        print(f"{kind:8} {'listed' if on_list else 'threaded':9} {'' if status == 0 else f'(exit {status}) '}{relative}  "
              f"{', '.join(names)}", flush=True)
    return 1 if misplaced else 0


if __name__ == "__main__":
    sys.exit(main())
