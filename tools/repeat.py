#!/usr/bin/env python3
"""Repeats tests to prove them before they land: each test that PATTERN names, N times beside
`stress-ng --cpu` on every core, then M times on two cores (taskset -c 0,1), two at a time there as
./test.sh runs on a two-core machine. Prints each test's counts; each failed run keeps its output and
pictures in a folder of its own, named in the summary. Exit status 0 only when every run passed.

    tools/repeat.py 'Hand\\.QuickFlick.*/weston$'                 # 100 under load, 20 on two cores
    tools/repeat.py --runs 10 --small 0 'Placed'                    # 10 under load only
    tools/repeat.py --small-load 'Covered'                         # stress-ng on the two cores too

Runs the tests as CTest would (command, environment, working directory) from a built test tree:
run ./test.sh once first.
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path


def listtests(build, pattern):
    shown = subprocess.run(["ctest", "--show-only=json-v1", "-R", pattern], cwd=build, check=True,
                           capture_output=True, text=True).stdout
    tests = []
    for test in json.loads(shown)["tests"]:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        environment = dict(os.environ)
        for setting in properties.get("ENVIRONMENT", []):
            name, _, value = setting.partition("=")
            environment[name] = value
        tests.append({"name": test["name"], "command": test["command"], "environment": environment,
                      "directory": properties.get("WORKING_DIRECTORY", str(build)),
                      "skip": properties.get("SKIP_REGULAR_EXPRESSION", [])})
    return tests


def runonce(test, folder, prefix, timeout):
    """One run in a folder of its own, from which a failure's pictures are kept; True once passed."""
    folder.mkdir(parents=True)
    # The test's pictures and logs land in its working directory: a copy of it, so that runs side by
    # side keep theirs apart.
    work = folder / "work"
    shutil.copytree(test["directory"], work, symlinks=True)
    started = time.monotonic()
    try:
        done = subprocess.run(prefix + test["command"], cwd=work, env=test["environment"], timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        output, status = done.stdout, done.returncode
    except subprocess.TimeoutExpired as e:
        output = (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        status = f"timed out after {timeout} s"
    skipped = any(mark.replace("\\", "") in output for mark in test["skip"])
    passed = status == 0 and not skipped
    if passed:
        shutil.rmtree(folder)
    else:
        (folder / "output.txt").write_text(output + f"\nstatus: {status}, {time.monotonic() - started:.1f} s\n")
    return passed, skipped


def phase(title, tests, runs, jobs, prefix, load, keep, timeout):
    """Every test `runs` times, `jobs` at once, beside `load` (a command, or None); the failed runs."""
    if runs == 0:
        return {}
    stress = subprocess.Popen(load, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) if load else None
    failed = {t["name"]: [] for t in tests}
    passed = {t["name"]: 0 for t in tests}
    try:
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            runs_of = {}
            for i in range(runs):
                for t in tests:
                    folder = keep / title / t["name"].replace("/", "_").replace(":", "_") / str(i + 1)
                    runs_of[pool.submit(runonce, t, folder, prefix, timeout)] = (t["name"], folder)
            for future in concurrent.futures.as_completed(runs_of):
                name, folder = runs_of[future]
                ok, _ = future.result()
                if ok:
                    passed[name] += 1
                else:
                    failed[name].append(folder)
    finally:
        if stress:
            stress.terminate()
            stress.wait()
    print(f"\n{title}: {runs} runs each, {jobs} at once" + (f", beside {' '.join(load)}" if load else ""))
    for t in tests:
        print(f"  {passed[t['name']]:4d} of {runs} passed  {t['name']}")
        for folder in sorted(failed[t["name"]], key=lambda f: int(f.name)):
            print(f"        failed: {folder}/output.txt")
    return {name: folders for name, folders in failed.items() if folders}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("pattern", help="a CTest name pattern (ctest -R)")
    parser.add_argument("--runs", type=int, default=100, help="runs of each beside stress-ng on every core")
    parser.add_argument("--small", type=int, default=20, help="runs of each on two cores")
    parser.add_argument("--small-load", action="store_true", help="stress-ng --cpu 2 on those two cores too")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(), help="runs at once under load")
    parser.add_argument("--build", default="build-test", help="the test tree (./test.sh's)")
    parser.add_argument("--keep", default=None, help="where failed runs are kept (BUILD/repeats)")
    parser.add_argument("--timeout", type=int, default=300, help="seconds a run may take")
    args = parser.parse_args()

    build = Path(args.build).resolve()
    tests = listtests(build, args.pattern)
    if not tests:
        sys.exit(f"no test in {build} matches {args.pattern!r}")
    if not shutil.which("stress-ng"):
        sys.exit("stress-ng is missing: apt-get install stress-ng")
    keep = Path(args.keep).resolve() if args.keep else build / "repeats" / time.strftime("%Y%m%d-%H%M%S")
    print(f"{len(tests)} tests; failed runs kept under {keep}")
    cores = str(os.cpu_count())
    failed = phase("load", tests, args.runs, args.jobs, [], ["stress-ng", "--cpu", cores, "--quiet"], keep,
                   args.timeout)
    two = ["taskset", "-c", "0,1"]
    failed |= phase("two-cores", tests, args.small, 2, two,
                    two + ["stress-ng", "--cpu", "2", "--quiet"] if args.small_load else None, keep, args.timeout)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
