#!/usr/bin/env python3
"""Repeats tests to prove them before they land: each test that PATTERN names, N times beside
`stress-ng --cpu` on every core, then M times on two cores (taskset -c 0,1), two at a time there as
./test.sh runs on a two-core machine. Prints each test's counts; each failed run keeps its output and
pictures in a folder of its own, named in the summary. Exit status 0 only when every run passed.

    tools/repeat.py 'Hand\\.QuickFlick.*/weston$'                 # 100 under load, 20 on two cores
    tools/repeat.py --runs 10 --small 0 'Placed'                    # 10 under load only
    tools/repeat.py --small-load 'Covered'                         # stress-ng on the two cores too
    tools/repeat.py --own SCENE_WINEPREFIX=tests/wineprefix.sh '^wine:W'  # a Wine prefix each at once

Runs the tests as CTest would (command, environment, working directory) from a built test tree:
run ./test.sh once first.
"""
import argparse
import concurrent.futures
import json
import os
import queue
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
        # A fixture's setup or cleanup, which CTest lists with the tests that need it: it makes or
        # ends what those tests share, so run beside them it would pull it away.
        if "FIXTURES_SETUP" in properties or "FIXTURES_CLEANUP" in properties:
            continue
        environment = dict(os.environ)
        for setting in properties.get("ENVIRONMENT", []):
            name, _, value = setting.partition("=")
            environment[name] = value
        tests.append({"name": test["name"], "command": test["command"], "environment": environment,
                      "directory": properties.get("WORKING_DIRECTORY", str(build)),
                      "skip": properties.get("SKIP_REGULAR_EXPRESSION", [])})
    return tests


def runonce(test, folder, prefix, timeout, slots):
    """One run in a folder of its own, from which a failure's pictures are kept, with a slot's own
    directories (`slots`: a queue of {VAR: directory}); True once passed."""
    slot = slots.get()
    try:
        return runinslot(test, folder, prefix, timeout, slot)
    finally:
        slots.put(slot)


def runinslot(test, folder, prefix, timeout, slot):
    folder.mkdir(parents=True)
    # The test's pictures and logs land in its working directory: a copy of it, so that runs side by
    # side keep theirs apart.
    work = folder / "work"
    shutil.copytree(test["directory"], work, symlinks=True)
    started = time.monotonic()
    try:
        done = subprocess.run(prefix + test["command"], cwd=work, env=dict(test["environment"], **slot), timeout=timeout,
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


def makeslot(folder, own):
    """A slot: its own directory under `folder` for each of `own`'s variables, made by the variable's
    script (`SCRIPT make DIR`, as a CTest fixture makes the one the tests share)."""
    slot = {}
    for var, script in own.items():
        directory = folder / var
        folder.mkdir(parents=True, exist_ok=True)
        subprocess.run([script, "make", str(directory)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        slot[var] = str(directory)
    return slot


def endslots(slots, own):
    """Ends each slot's directories (`SCRIPT end DIR`) and removes them."""
    while not slots.empty():
        for var, directory in slots.get().items():
            subprocess.run([own[var], "end", directory], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.rmtree(directory, ignore_errors=True)


def phase(title, tests, runs, jobs, prefix, load, keep, timeout, own):
    """Every test `runs` times, `jobs` at once, beside `load` (a command, or None), each run with a
    free slot's own directories for `own`'s variables; the failed runs."""
    if runs == 0:
        return {}
    slots = queue.Queue()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for slot in pool.map(lambda n: makeslot(keep / title / "slots" / str(n + 1), own), range(jobs)):
            slots.put(slot)
    stress = subprocess.Popen(load, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) if load else None
    failed = {t["name"]: [] for t in tests}
    passed = {t["name"]: 0 for t in tests}
    try:
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            runs_of = {}
            for i in range(runs):
                for t in tests:
                    folder = keep / title / t["name"].replace("/", "_").replace(":", "_") / str(i + 1)
                    runs_of[pool.submit(runonce, t, folder, prefix, timeout, slots)] = (t["name"], folder)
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
        endslots(slots, own)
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
    parser.add_argument("--small-cores", default="0,1", help="the two cores (taskset -c) of the runs on two cores")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(), help="runs at once under load")
    parser.add_argument("--build", default="build-test", help="the test tree (./test.sh's)")
    parser.add_argument("--keep", default=None, help="where failed runs are kept (BUILD/repeats)")
    parser.add_argument("--timeout", type=int, default=300, help="seconds a run may take")
    parser.add_argument("--own", action="append", default=[], metavar="VAR=SCRIPT",
                        help="runs side by side each get their own directory in VAR, where the tests share one "
                             "(a CTest fixture's): made by `SCRIPT make DIR`, ended by `SCRIPT end DIR`")
    args = parser.parse_args()
    own = {var: str(Path(script).resolve()) for var, _, script in (o.partition("=") for o in args.own)}

    build = Path(args.build).resolve()
    tests = listtests(build, args.pattern)
    if not tests:
        sys.exit(f"no test in {build} matches {args.pattern!r}")
    if not shutil.which("stress-ng"):
        sys.exit("stress-ng is missing: apt-get install stress-ng")
    # Named for the process too: repeats started in the same second, on other cores, keep apart.
    keep = (Path(args.keep).resolve() if args.keep
            else build / "repeats" / f"{time.strftime('%Y%m%d-%H%M%S')}-{os.getpid()}")
    print(f"{len(tests)} tests; failed runs kept under {keep}")
    cores = str(os.cpu_count())
    failed = phase("load", tests, args.runs, args.jobs, [], ["stress-ng", "--cpu", cores, "--quiet"], keep,
                   args.timeout, own)
    two = ["taskset", "-c", args.small_cores]
    failed |= phase("two-cores", tests, args.small, 2, two,
                    two + ["stress-ng", "--cpu", "2", "--quiet"] if args.small_load else None, keep, args.timeout, own)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
