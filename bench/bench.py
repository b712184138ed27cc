#!/usr/bin/env python3
"""Measures the program's pace and cost under Xvfb with Mesa's software OpenGL, beside glxgears and a
minimal SDL 1.2 OpenGL program (bench/startanchor.cpp, for the time to the first frame), on
sdl12-compat and on the original SDL 1.2, and on a Wayland desktop (weston with Xwayland, inside the
same Xvfb); the page in headless Chromium (tools/webbuild.sh); then its update ticks under a model
of a display that syncs swaps to its refresh (rig/syncdisplay.cpp), at 60, 75 and 144 Hz, asked
for unsynced swaps and with sync forced. The program, the Windows build and the page are each measured
beside the same sources built with a loop that spins (bench/sleep_never.cpp, bench/webpasses_spinning.cpp).

Usage: bench.py BUILD_DIR [--runs N] [--seconds S] [--sdl12 LIBDIR] [--page DIR] [--page-spinning DIR]
                [--plot PNG] [--windows DIR] [--variant NAME=VAR=VALUE ...]
                [--before DIR] [--before-page DIR] [--before-windows DIR] [--turn-before PROGRAM]
                [--edge-before PROGRAM] [--windows-turn-before DIR] [--arm64 DIR] [--arm64-sdl12 LIBDIR]
                [--only-frame-costs] [--only-arm64] [--only-wine-turn]
(bench.py --help says what each is; bench/run.sh builds and passes them all.)

Reports medians over the runs; exits non-zero only when the program crashed or a figure is
impossible (more than 60.01 ticks or 600.3 frames per second).
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import cdp  # noqa: E402

SDLSWAP, TICK, GLXSWAP, SWAPPED, FRAMESTART = 1, 2, 3, 4, 5
WARMUP = 1.0  # seconds after the first frame before measuring


def start_xvfb():
    read, write = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read)
    return proc, ":" + number.decode().strip()


WESTON_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "rig", "weston.ini")


def start_weston(display, runtime):
    """Weston with Xwayland inside `display`; returns it and the X display it serves Xwayland on."""
    log = os.path.join(runtime, "weston.log")
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime)
    env.pop("WAYLAND_DISPLAY", None)
    proc = subprocess.Popen(["weston", "--backend=x11-backend.so", "--width=960", "--height=720",
                             "--socket=wayland-bench", "--config=" + WESTON_CONFIG,
                             "--log=" + log], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    announcement = "xserver listening on display "
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if os.path.exists(log):
            with open(log) as f:
                for line in f:
                    if announcement in line:
                        return proc, line.split(announcement)[1].strip()
        time.sleep(0.05)
    proc.terminate()
    sys.exit("weston did not start Xwayland")


def read_records(path):
    """The probe's stamps by kind; empty until the probe has mapped its file."""
    records = {}
    with open(path, "rb") as f:
        header = f.read(16)
        if len(header) < 8:
            return records
        (count,) = struct.unpack_from("<Q", header, 0)
        data = f.read(16 * count)
    for kind, _, ns in struct.iter_unpack("<IIQ", data[: len(data) // 16 * 16]):
        records.setdefault(kind, []).append(ns)
    return records


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_cpu_seconds(pid, tid):
    with open(f"/proc/{pid}/task/{tid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def pace(stamps, begin, end):
    """Events per second within [begin, end) and their intervals in microseconds."""
    inside = [t for t in stamps if begin <= t < end]
    gaps = sorted((b - a) / 1000 for a, b in zip(inside, inside[1:]))
    if len(gaps) < 2:
        return {"rate": 0.0, "median": float("nan"), "p99": float("nan"), "max": float("nan"), "mean": float("nan"),
                "gaps": gaps}
    return {
        "rate": len(gaps) / ((inside[-1] - inside[0]) / 1e9),
        "median": statistics.median(gaps),
        "p99": gaps[min(len(gaps) - 1, int(len(gaps) * 0.99))],
        "max": gaps[-1],
        "mean": statistics.mean(gaps),
        "gaps": gaps,
    }


def run(command, display, preload, seconds, swapkind, extra_env):
    """One run: start, measure for `seconds` after warm-up, end with SIGTERM; returns figures."""
    with tempfile.NamedTemporaryFile(prefix="bench-", delete=False) as f:
        out = f.name
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", LD_PRELOAD=" ".join(preload), BENCH_OUT=out)
    env.update(extra_env)
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    first = None
    while first is None and time.monotonic() < deadline and proc.poll() is None:
        time.sleep(0.01)
        swaps = read_records(out).get(swapkind, [])
        first = swaps[0] if swaps else None
    if first is None:
        proc.kill()
        proc.wait()
        return {"crashed": f"no frame (status {proc.returncode})"}
    time.sleep(WARMUP)
    begin, cpu0, main0 = time.monotonic_ns(), cpu_seconds(proc.pid), thread_cpu_seconds(proc.pid, proc.pid)
    time.sleep(seconds)
    end, cpu1, main1 = time.monotonic_ns(), cpu_seconds(proc.pid), thread_cpu_seconds(proc.pid, proc.pid)
    rss = peak_rss_mib(proc.pid)
    proc.send_signal(signal.SIGTERM)
    try:
        status = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        status = proc.wait()
    records = read_records(out)
    os.unlink(out)
    def costs(starts, ends):
        """Median microseconds from each start to the next end, within the window."""
        spans, j = [], 0
        ends = [t for t in ends if begin <= t < end]
        for s in (t for t in starts if begin <= t < end):
            while j < len(ends) and ends[j] < s:
                j += 1
            if j < len(ends):
                spans.append((ends[j] - s) / 1000)
        return statistics.median(spans) if spans else float("nan")

    figures = {
        "frame_us": costs(records.get(FRAMESTART, []), records.get(SWAPPED, [])),
        "swap_us": costs(records.get(SDLSWAP, []), records.get(SWAPPED, [])),
        "first_frame_ms": (first - t0) / 1e6,
        "cpu_percent": 100 * (cpu1 - cpu0) / ((end - begin) / 1e9),
        "main_percent": 100 * (main1 - main0) / ((end - begin) / 1e9),
        "peak_rss_mib": rss,
        "frames": pace(records.get(swapkind, []), begin, end),
        "ticks": pace(records.get(TICK, []), begin, end),
        "status": status,
    }
    return figures


# A phone held upright, in CSS pixels.
PHONE = (390, 844)


def run_page(address, seconds, phone=None):
    """One run of the page: open it, measure for `seconds` after warm-up, close the browser. `phone`:
    in a phone's viewport, (width, height), with a touch screen."""
    browser = cdp.Browser(phone)
    try:
        browser.open(address)
        time.sleep(WARMUP)
        # Every frame the browser renders runs one animation-frame callback: its presented frames.
        counters = ("[Module._sceneticks(), Module._sceneframes(), window.presented || 0, performance.now()]")
        browser.evaluate("window.presented = 0; (function count() { presented++; requestAnimationFrame(count); })(); 0")
        first, cpu0 = browser.evaluate(counters), browser.cpu_seconds()
        time.sleep(seconds)
        last, cpu1 = browser.evaluate(counters), browser.cpu_seconds()
    finally:
        browser.close()
    span = (last[3] - first[3]) / 1000
    return {"ticks": (last[0] - first[0]) / span, "drawn": (last[1] - first[1]) / span,
            "presented": (last[2] - first[2]) / span, "cpu_percent": 100 * (cpu1 - cpu0) / span}


def page_runs(directory, seconds, runs, phone=None):
    """The runs of the page built into `directory`, served on loopback."""
    server = cdp.PageServer(directory)
    try:
        return [run_page(server.address, seconds, phone) for _ in range(runs)]
    finally:
        server.close()


# Where the turn a fast hand loses is measured (bench/turnlost, built on the rig's setups, hands and
# reader of the program's record), and how the hand moves there: a fast hand's bursts right (100 moves
# of 3 units 1 ms apart, 40 of 8 units 8 ms apart, 30 of 10 back to back), then quick flicks of 20
# reports at 1000 Hz, each report 40, 80 or 150 units.
TURN_SETUPS = ["bare", "openbox", "weston", "sway", "kwin", "mutter"]
TURN_BURSTS = [("fast hand", []), ("flick of 40 a report", ["20x40@1000"]), ("flick of 80 a report", ["20x80@1000"]),
               ("flick of 150 a report", ["20x150@1000"])]
# And on X11, with the window against the screen's left or right edge, the same quick flicks towards it.
EDGE_SETUPS = ["bare", "openbox"]
EDGE_BURSTS = [(f"flick of {units} a report towards the {side} edge", ["--edge", side], [f"20x{sign * units}@1000"])
               for side, sign in (("left", -1), ("right", 1)) for units in (40, 80, 150)]


def turn_lost(turnlost, program, setup, env, rounds, bursts, options=()):
    """Degrees of turn lost per 1000 units of the hand's movement by `program` on `setup`, or None."""
    try:
        out = subprocess.run([turnlost, "--program", program, *options, setup, str(rounds)] + bursts,
                             env=dict(os.environ, **env), capture_output=True, text=True, timeout=600)
        return float(out.stdout.strip())
    except (subprocess.TimeoutExpired, ValueError):
        return None


# The Windows build under Wine: the bursts of the Wine tests, 1 ms apart, each in a program started for
# it, since a burst that carried the pointer out of the window of a program that does not hold it leaves
# the next one starting wherever it was placed back.
WINE_BURSTS = [("99 of 3", "99x3@1000"), ("30 of 10", "30x10@1000"), ("20 of 40", "20x40@1000"),
               ("20 of 80", "20x80@1000"), ("20 of 150", "20x150@1000")]


def wine_prefix(folder, display):
    """A fresh Wine prefix in `folder`, its first session over; the environment to run in it on `display`."""
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=os.path.join(folder, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run(["wineboot", "-i"], env=dict(env, DISPLAY=""), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    # The prefix's first session has no display; a program started while it lingers gets no window.
    subprocess.run(["wineserver", "-w"], env=env)
    return env


def wine_turn_lost(turnlost, windows, rounds, burst):
    """Degrees of turn lost per 1000 units by the Windows build in `windows` (tools/windowsbuild.sh)
    under Wine on bare X11, a program started for each of `rounds` bursts; None where not measured."""
    folder = tempfile.mkdtemp(prefix="bench-wine-turn-")
    env = wine_prefix(folder, "")
    try:
        exe = os.path.join(folder, "scene.exe")
        shutil.copy(os.path.join(windows, "build", "scene.exe"), exe)  # with its symbols, for the record
        shutil.copy(os.path.join(windows, "sdl", "bin", "SDL.dll"), folder)
        lost = []
        for _ in range(rounds):
            try:
                out = subprocess.run([turnlost, "--wine", exe, "bare", "1", burst], env=env, capture_output=True,
                                     text=True, timeout=300)
                lost.append(float(out.stdout.strip()))
            except (subprocess.TimeoutExpired, ValueError):
                return None
            finally:
                # Wine's loader ends before the program it runs.
                subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
                subprocess.run(["wineserver", "-w"], env=env)
        return statistics.mean(lost)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def wine_turn_rows(args):
    """The turn lost by the Windows build under Wine for each of WINE_BURSTS, before and after:
    {(burst, "before" | "after"): value}."""
    turnlost = os.path.join(args.build, "bench", "turnlost")
    if not args.windows or not os.path.exists(turnlost):
        return {}
    builds = [("before", args.windows_turn_before)] if args.windows_turn_before else []
    lost = {}
    for label, burst in WINE_BURSTS:
        for which, windows in builds + [("after", args.windows)]:
            lost[(label, which)] = wine_turn_lost(turnlost, windows, args.runs, burst)
    return lost


def print_wine_turn(lost, runs):
    print("\n## the Windows build under Wine: turn lost per 1000 units, reports 1 ms apart (0 is exact)")
    if not lost:
        print("not measured (no --windows, or bench/turnlost not built)")
    for (label, which), value in lost.items():
        print(f"{label}, {which}: " + ("not measured" if value is None else f"{value:.1f}") +
              f" ({runs} program starts)")


def wine_pace(build, windows, exe_name, display, seconds, runs, layoutfrom=None):
    """Pace and cost of a Windows build of the program under Wine, read from the running program's
    record by the build tree `build`'s rig/recordpace; None where the record cannot be found. For a
    build from before the program published where the record's fields lie, they are taken from the
    build `layoutfrom`."""
    exe = os.path.join(windows, "build", exe_name)
    reader = os.path.join(build, "rig", "recordpace")
    if not os.path.exists(reader):
        return None
    folder = tempfile.mkdtemp(prefix="bench-wine-")
    env = wine_prefix(folder, display)
    try:
        shutil.copy(exe, folder)
        shutil.copy(os.path.join(windows, "sdl", "bin", "SDL.dll"), folder)
        figures = []
        for _ in range(runs):
            proc = subprocess.Popen(["wine", os.path.join(folder, exe_name)], env=env, cwd=folder,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                figures.append(read_wine_pace(reader, os.path.join(folder, exe_name), seconds,
                                              os.path.join(layoutfrom, "build", exe_name) if layoutfrom else None))
            finally:
                proc.terminate()
                proc.wait()
        figures = [f for f in figures if f]
        if not figures:
            return None
        return {key: statistics.median(f[key] for f in figures) for key in figures[0]}
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        shutil.rmtree(folder, ignore_errors=True)


def read_wine_pace(reader, exe, seconds, layoutfrom):
    """Ticks and frames per second, the process's and its main thread's CPU, and the ticks' lateness
    of the program Wine runs from `exe`, as `reader` samples its record every millisecond after the
    warm-up (`layoutfrom`: recordpace's LAYOUTFROM); None where the record cannot be found."""
    command = [reader, exe, f"{WARMUP:g}", f"{seconds:g}"] + ([layoutfrom] if layoutfrom else [])
    with subprocess.Popen(command, stdout=subprocess.PIPE, text=True) as proc:
        lines = iter(proc.stdout)
        ready, first = next(lines, None), next(lines, None)
        if not first:
            return None
        pid = json.loads(ready)["pid"]
        try:
            cpu0, main0 = cpu_seconds(pid), thread_cpu_seconds(pid, pid)
            samples = [json.loads(first)] + [json.loads(line) for line in lines]
            cpu1, main1 = cpu_seconds(pid), thread_cpu_seconds(pid, pid)
        except OSError:
            return None
    stamps = []
    for sample in samples:
        if not stamps or sample["tupdate"] != stamps[-1]:
            stamps.append(sample["tupdate"])
    span = samples[-1]["seconds"] - samples[0]["seconds"]
    late = sorted(b - a - 16666 for a, b in zip(stamps[1:], stamps[2:]))
    return {"ticks": (samples[-1]["ticks"] - samples[0]["ticks"]) / span,
            "frames": (samples[-1]["frames"] - samples[0]["frames"]) / span,
            "cpu_percent": 100 * (cpu1 - cpu0) / span, "main_percent": 100 * (main1 - main0) / span,
            "late_mean": statistics.mean(late), "late_p99": late[min(len(late) - 1, int(len(late) * 0.99))]}


def median_of(runs, *path):
    values = []
    for r in runs:
        v = r
        for key in path:
            v = v[key]
        values.append(v)
    return statistics.median(values)


def measure(name, command, display, preload, args, kind, extra, failed):
    """The runs of one subject that ended well."""
    runs = []
    for i in range(args.runs):
        r = run(command, display, preload, args.seconds, kind, extra)
        if "crashed" in r or (name != "glxgears" and r["status"] != 0):
            failed.append(f"{name} run {i + 1}: {r.get('crashed', 'status %s' % r.get('status'))}")
            continue
        runs.append(r)
    return runs


def report(name, runs):
    print(f"\n## {name}")
    if name.startswith("start-up anchor"):
        print(f"exec to 1st frame {median_of(runs, 'first_frame_ms'):8.1f} ms")
        return
    if name != "glxgears":
        t = lambda k: median_of(runs, "ticks", k)
        print(f"update ticks/s    {t('rate'):8.2f}  ({100 * t('rate') / 60:.2f} % of 60)   "
              f"interval µs median {t('median'):.0f}  p99 {t('p99'):.0f}  max {t('max'):.0f}")
    f = lambda k: median_of(runs, "frames", k)
    cap = "" if name == "glxgears" else f"  ({100 * f('rate') / 600:.2f} % of 600)"
    print(f"frames/s          {f('rate'):8.2f}{cap}   "
          f"interval µs median {f('median'):.0f}  p99 {f('p99'):.0f}  max {f('max'):.0f}")
    if name != "glxgears":
        print(f"frame cost        {median_of(runs, 'frame_us'):8.0f} µs median (drawing and swap), "
              f"of which the swap {median_of(runs, 'swap_us'):.0f} µs")
    print(f"exec to 1st frame {median_of(runs, 'first_frame_ms'):8.1f} ms")
    print(f"CPU               {median_of(runs, 'cpu_percent'):8.1f} % of one core, "
          f"the main thread {median_of(runs, 'main_percent'):.1f} %")
    print(f"peak RSS          {median_of(runs, 'peak_rss_mib'):8.1f} MiB")


def loop_rows(libraries, results, wine, winespinning, page, pagephone, pagespinning):
    """(label, (ticks/s, frames/s, CPU %, main thread %, mean and p99 tick lateness µs)) for each subject
    measured both ways; nan where a figure is not measured."""
    nan = float("nan")
    rows = []
    for lib, _ in libraries:
        for label, name in (("waits", f"scene on {lib}"), ("spins", f"scene, loop spinning, on {lib}")):
            runs = results.get(name)
            if runs:
                rows.append((f"{lib}, {label}", (
                    median_of(runs, "ticks", "rate"), median_of(runs, "frames", "rate"), median_of(runs, "cpu_percent"),
                    median_of(runs, "main_percent"), median_of(runs, "ticks", "mean") - 16666,
                    median_of(runs, "ticks", "p99") - 16666)))
    for label, w in (("Wine, waits", wine), ("Wine, spins", winespinning)):
        if w:
            rows.append((label, (w["ticks"], w["frames"], w["cpu_percent"], w["main_percent"], w["late_mean"],
                                 w["late_p99"])))
    for label, runs in (("page in Chromium, waits", page), ("page as a phone, waits", pagephone),
                        ("page in Chromium, spins", pagespinning)):
        if runs:
            rows.append((label, (median_of(runs, "ticks"), median_of(runs, "drawn"), median_of(runs, "cpu_percent"),
                                 nan, nan, nan)))
    return rows


# What a frame costs, modelled (rig/syncdisplay.cpp): every swap that much longer, or swaps held to
# a display's refresh whatever interval the program asked for.
FRAME_COSTS = [("plain", {}), ("+2.5 ms a frame", {"SYNCDISPLAY_SWAP_US": "2500"}),
               ("+6 ms a frame", {"SYNCDISPLAY_SWAP_US": "6000"})] + [
    (f"sync forced, {hz} Hz", {"SYNCDISPLAY_HZ": str(hz), "SYNCDISPLAY_FORCE": "1"}) for hz in (60, 75, 144)]


def frame_cost_rows(args, libraries, display, probe, model, failed):
    """(label, figures) for the loop before a frame waited for the tick (args.before) and after, side by
    side on each library under each frame cost, then with llvmpipe's threads set, the Windows build under
    Wine and the page; figures as loop_rows' (the page: no main thread or lateness)."""
    nan = float("nan")
    builds = (("before", os.path.join(args.before, "scene")), ("after", os.path.join(args.build, "scene")))

    def desktop(label, exe, env):
        runs = measure(label, [exe], display, [probe, model], args, SDLSWAP, env, failed)
        if runs:
            return (label, (median_of(runs, "ticks", "rate"), median_of(runs, "frames", "rate"),
                            median_of(runs, "cpu_percent"), median_of(runs, "main_percent"),
                            median_of(runs, "ticks", "mean") - 16666, median_of(runs, "ticks", "p99") - 16666))
        return (label, (nan,) * 6)

    rows = []
    for lib, env in libraries:
        for cost, extra in FRAME_COSTS:
            for version, exe in builds:
                rows.append(desktop(f"{lib}, {cost}, {version}", exe, dict(env, **extra)))
    # Mesa's default is a drawing thread per core; the program asks for one unless the user set it.
    for threads in (str(os.cpu_count()), "2", None):
        for version, exe in builds:
            extra = {"LP_NUM_THREADS": threads} if threads else {}
            label = f"sdl12-compat, plain, LP_NUM_THREADS={threads or 'unset'}, {version}"
            rows.append(desktop(label, exe, extra))
    if args.windows and args.before_windows:
        for version, windows in (("before", args.before_windows), ("after", args.windows)):
            w = wine_pace(args.build, windows, "scene.exe", display, args.seconds, args.runs,
                          layoutfrom=args.windows)
            rows.append((f"Windows build under Wine, {version}", (w["ticks"], w["frames"], w["cpu_percent"],
                         w["main_percent"], w["late_mean"], w["late_p99"]) if w else (nan,) * 6))
    if args.page and args.before_page:
        for phone, size in ((None, "desktop size"), (PHONE, "as a phone")):
            for version, page in (("before", args.before_page), ("after", args.page)):
                runs = page_runs(page, args.seconds, args.runs, phone)
                rows.append((f"page in Chromium, {size}, {version}", (
                    median_of(runs, "ticks"), median_of(runs, "drawn"), median_of(runs, "cpu_percent"), nan, nan, nan)))
                rows.append((f"  presented", (nan, median_of(runs, "presented"), nan, nan, nan, nan)))
    return rows


def print_rows(rows, width):
    """A table of loop_rows' figures, its labels `width` wide, and what its columns mean."""
    print(f"{'':{width}}{'ticks/s':>9}{'frames/s':>10}{'CPU %':>8}{'main %':>8}{'late µs':>9}{'p99 µs':>8}")
    for label, row in rows:
        print(f"{label:{width}}" + "".join(f"{v:{w}.{d}f}" if v == v else f"{'–':>{w}}"
                                           for v, w, d in zip(row, (9, 10, 8, 8, 9, 8), (2, 1, 1, 1, 0, 0))))
    print("late: how much later than 16666 µs after the last tick the next one ran, mean and 99th percentile;"
          " CPU: the whole process (the page: the browser's processes together), main: its main thread")


def plot(path, scene, gears, loops):
    """Histograms of the scene's tick and frame intervals and glxgears' frame intervals."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    ticks = [g for r in scene for g in r["ticks"]["gaps"]]
    frames = [g for r in scene for g in r["frames"]["gaps"]]
    gearframes = [g for r in gears for g in r["frames"]["gaps"]]
    fig = plt.figure(figsize=(12, 6), constrained_layout=True)
    grid = fig.add_gridspec(2, 2, width_ratios=(3, 2))
    top, bottom, cost = fig.add_subplot(grid[0, 0]), fig.add_subplot(grid[1, 0]), fig.add_subplot(grid[:, 1])
    top.hist(ticks, bins=range(15000, 20001, 50), color="tab:blue")
    top.axvline(16666, color="black", linestyle="--", label="period 16666 µs")
    top.set_title(f"scene: update tick intervals ({len(ticks)} ticks)")
    top.set_xlabel("µs")
    top.set_yscale("log")
    top.legend()
    bins = range(0, 6001, 50)
    bottom.hist([min(g, 6000) for g in frames], bins=bins, alpha=0.7, color="tab:orange",
                label=f"scene ({len(frames)} frames)")
    bottom.hist([min(g, 6000) for g in gearframes], bins=bins, alpha=0.6, color="tab:green",
                label=f"glxgears ({len(gearframes)} frames)")
    bottom.axvline(1666, color="black", linestyle="--", label="cap 1666 µs")
    bottom.set_title("frame intervals (longer than 6000 µs counted at 6000)")
    bottom.set_xlabel("µs")
    bottom.set_yscale("log")
    bottom.legend()
    # The CPU beside the pace: each subject waiting and spinning, its ticks a second written on the bar.
    labels = [label for label, _ in loops]
    places = range(len(loops))
    cost.barh(places, [row[2] for _, row in loops], color="tab:gray", label="whole process")
    cost.barh(places, [row[3] if row[3] == row[3] else 0 for _, row in loops], color="tab:red", height=0.4,
              label="main thread")
    for y, (_, row) in zip(places, loops):
        cost.text(row[2] + 2, y, f"{row[0]:.2f} ticks/s, {row[1]:.0f} frames/s", va="center", fontsize=8)
    cost.set_yticks(list(places), labels, fontsize=8)
    cost.invert_yaxis()
    cost.set_xlim(0, max([row[2] for _, row in loops] + [100]) * 1.6)
    cost.set_xlabel("CPU, % of one core")
    cost.set_title("the loop that waits and the loop that spins")
    cost.legend(loc="upper right")
    fig.suptitle(f"Xvfb + Mesa llvmpipe, {len(scene)} runs; {time.strftime('%Y-%m-%d')}")
    fig.savefig(path, dpi=80)


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--sdl12", help="directory holding the original SDL 1.2's libSDL-1.2.so.0")
    parser.add_argument("--page", help="directory holding the built page, to measure in headless Chromium")
    parser.add_argument("--page-spinning", help="directory holding the page built with SCENE_WEB_SPINNING")
    parser.add_argument("--plot", help="also draw the intervals into this PNG")
    parser.add_argument("--windows", help="directory holding the Windows build (tools/windowsbuild.sh), to measure under Wine")
    parser.add_argument("--before", help="build tree of the loop before a frame waited for the tick, to measure "
                        "side by side under each frame cost")
    parser.add_argument("--before-page", help="the page built from the same sources as --before")
    parser.add_argument("--before-windows", help="the Windows build from the same sources as --before")
    parser.add_argument("--turn-before", help="the program from before a quick flick's movement out of the window "
                        "counted, to measure the turn a hand loses side by side")
    parser.add_argument("--windows-turn-before", help="the Windows build from before the hand's movement was read "
                        "from raw input, to measure the turn a hand loses under Wine side by side")
    parser.add_argument("--edge-before", help="the program from before the hand was read from the device on plain "
                        "X11, to measure the turn a look towards the screen's edge loses side by side")
    parser.add_argument("--only-frame-costs", action="store_true",
                        help="measure only the loop before and after under each frame cost")
    parser.add_argument("--arm64", help="the arm64 build (tools/arm64build.sh), to measure under qemu-aarch64-static")
    parser.add_argument("--arm64-sdl12", help="directory holding the original SDL 1.2's libSDL-1.2.so.0 for arm64")
    parser.add_argument("--only-arm64", action="store_true",
                        help="measure only the arm64 build under emulation beside the program built here")
    parser.add_argument("--only-wine-turn", action="store_true",
                        help="measure only the turn a hand loses by the Windows build under Wine")
    parser.add_argument("--variant", action="append", default=[],
                        help="NAME=VAR=VALUE: also measure the program with VAR=VALUE in its environment")
    return parser.parse_args()


def desktop_subjects(args, libraries, scene):
    """(name, command, the swap the probe stamps, environment) for each subject on the bare Xvfb."""
    subjects = [(f"scene on {lib}", [scene], SDLSWAP, env) for lib, env in libraries]
    # The same sources with a sleep that never sleeps, run right after, on the same machine.
    spinning = os.path.join(args.build, "bench", "scene_spinning")
    subjects += [(f"scene, loop spinning, on {lib}", [spinning], SDLSWAP, env) for lib, env in libraries]
    # The scene turns sdl12-compat's OpenGL scaling off; so does the anchor's run.
    anchor = os.path.join(args.build, "bench", "startanchor")
    subjects += [(f"start-up anchor on {lib}", [anchor], SDLSWAP, dict(env, SDL12COMPAT_OPENGL_SCALING="0"))
                 for lib, env in libraries]
    for v in args.variant:
        name, var, value = v.split("=", 2)
        subjects.append((name, [scene], SDLSWAP, {var: value}))
    subjects.append(("glxgears", ["glxgears", "-geometry", "800x600"], GLXSWAP, {}))
    return subjects


def emulated_subjects(args):
    """(name, command, probe, environment) for the arm64 build under its emulator, with its own probe: the
    guest's loader preloads it."""
    if not args.arm64:
        return []
    qemu = shutil.which("qemu-aarch64-static")
    arm64probe = os.path.abspath(os.path.join(args.arm64, "bench", "libswapprobe.so"))
    arm64libraries = [("sdl12-compat", {})]
    if args.arm64_sdl12:
        arm64libraries.append(("SDL 1.2.15", {"LD_LIBRARY_PATH": args.arm64_sdl12}))
    return [(f"scene for arm64 under qemu on {lib}", [qemu, os.path.join(args.arm64, "scene")], arm64probe, env)
            for lib, env in arm64libraries]


def print_header(args):
    print(f"# {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores, Xvfb + Mesa llvmpipe; median of "
          f"{args.runs} runs of {args.seconds:g} s after {WARMUP:g} s warm-up")


def print_failures(lines):
    """Each failure, and the status to exit with."""
    for line in lines:
        print("FAIL:", line)
    return 1 if lines else 0


def only_arm64(args, libraries, scene, probe, emulated, xvfb, display):
    """The program built here beside the arm64 build under emulation, measured and reported."""
    failed, results = [], {}
    try:
        for lib, env in libraries:
            results[f"scene on {lib}"] = measure(f"scene on {lib}", [scene], display, [probe], args, SDLSWAP, env,
                                                 failed)
        for name, command, arm64probe, env in emulated:
            results[name] = measure(name, command, display, [arm64probe], args, SDLSWAP, env, failed)
    finally:
        xvfb.terminate()
        xvfb.wait()
    print_header(args)
    for name, runs in results.items():
        if runs:
            report(name, runs)
    return print_failures(failed)


def frame_costs(args, libraries, display, probe, model, failed):
    """The loop before a frame waited for the tick and after under each frame cost, measured and reported."""
    rows = frame_cost_rows(args, libraries, display, probe, model, failed)
    print_header(args)
    print("\n## what a frame costs: the loop before a frame waited for the tick, and after")
    print_rows(rows, 58)


def turns_lost(args, libraries, scene):
    """Degrees of turn lost per 1000 units by (library, setup, burst, "before" or "after"), where
    bench/turnlost is built; empty where it is not."""
    lost = {}
    turnlost = os.path.join(args.build, "bench", "turnlost")
    if not os.path.exists(turnlost):
        return lost
    programs = [("after", scene)] + ([("before", args.turn_before)] if args.turn_before else [])
    for lib, env in libraries:
        for setup in TURN_SETUPS:
            for label, bursts in TURN_BURSTS:
                for which, program in programs:
                    lost[(lib, setup, label, which)] = turn_lost(turnlost, program, setup, env, args.runs, bursts)
    programs = [("after", scene)] + ([("before", args.edge_before)] if args.edge_before else [])
    for lib, env in libraries:
        for setup in EDGE_SETUPS:
            for label, options, bursts in EDGE_BURSTS:
                for which, program in programs:
                    lost[(lib, setup, label, which)] = turn_lost(turnlost, program, setup, env, args.runs,
                                                                 bursts, options)
    return lost


def on_weston(args, libraries, scene, probe, display, runtime, results, failed):
    """The same Xvfb with a Wayland desktop on it: the scene through Xwayland, into `results`."""
    weston, xwayland = start_weston(display, runtime)
    try:
        for lib, env in libraries:
            name = f"scene on {lib}, weston + Xwayland"
            results[name] = measure(name, [scene], xwayland, [probe], args, SDLSWAP, env, failed)
    finally:
        weston.terminate()
        weston.wait()


def on_synced_display(args, libraries, scene, probe, model, display, failed):
    """The runs under the model of a display that syncs swaps, by (library, sync forced, Hz)."""
    synced = {}
    for lib, env in libraries:
        for forced in ("0", "1"):
            for hz in (60, 75, 144):
                extra = dict(env, SYNCDISPLAY_HZ=str(hz), SYNCDISPLAY_FORCE=forced)
                name = f"scene on {lib}, {hz} Hz display" + (", sync forced" if forced == "1" else "")
                runs = measure(name, [scene], display, [probe, model], args, SDLSWAP, extra, failed)
                if runs:
                    synced[(lib, forced, hz)] = runs
    return synced


def print_wine(wine, results):
    native = results.get("scene on sdl12-compat")
    print("\n## the Windows build under Wine on the same Xvfb (SDL 1.2.15 for Windows)")
    if not wine:
        print("not measured")
        return
    print(f"update ticks/s {wine['ticks']:.2f} ({wine['ticks'] / 60 * 100:.1f} % of 60), "
          f"frames/s {wine['frames']:.1f} ({wine['frames'] / 6:.1f} % of the cap), "
          f"CPU {wine['cpu_percent']:.1f} % of one core, the main thread {wine['main_percent']:.1f} %")
    if native:
        print(f"/ the scene on sdl12-compat: ticks {wine['ticks'] / median_of(native, 'ticks', 'rate'):.3f}, "
              f"frames {wine['frames'] / median_of(native, 'frames', 'rate'):.3f}")


def print_turns_lost(args, lost):
    print("\n## turn lost per 1000 units of a fast hand's movement (0 is exact)")
    if not lost:
        print("not measured (bench/turnlost not built)")
    for (lib, setup, label, which), value in lost.items():
        print(f"{lib}, {setup}, {label}, {which}: " + ("not measured" if value is None else f"{value:.1f}") +
              f" ({args.runs} rounds)")


def print_against_glxgears(results):
    gears, ours = results.get("glxgears"), results.get("scene on sdl12-compat")
    if gears and ours:
        print("\n## scene on sdl12-compat / glxgears")
        for label, path in [("frames/s", ("frames", "rate")), ("exec to 1st frame", ("first_frame_ms",)),
                            ("peak RSS", ("peak_rss_mib",)), ("CPU", ("cpu_percent",))]:
            print(f"{label:18}{median_of(ours, *path) / median_of(gears, *path):8.3f}")


def print_wayland_and_startup(libraries, results):
    print("\n## on weston + Xwayland / on the bare Xvfb, and the scene's start-up beyond the anchor's")
    for lib, _ in libraries:
        bare, wayland = results.get(f"scene on {lib}"), results.get(f"scene on {lib}, weston + Xwayland")
        anchor = results.get(f"start-up anchor on {lib}")
        if bare and wayland:
            print(f"{lib:18}ticks/s {median_of(wayland, 'ticks', 'rate') / median_of(bare, 'ticks', 'rate'):6.3f}"
                  f"   frames/s {median_of(wayland, 'frames', 'rate') / median_of(bare, 'frames', 'rate'):6.3f}")
        if bare and anchor:
            own = median_of(bare, "first_frame_ms") - median_of(anchor, "first_frame_ms")
            print(f"{lib:18}exec to 1st frame: scene {median_of(bare, 'first_frame_ms'):.1f} ms, "
                  f"anchor {median_of(anchor, 'first_frame_ms'):.1f} ms, the scene's own {own:.1f} ms")


def print_page(page, pagephone, results):
    desktop = results.get("scene on sdl12-compat")
    if not page:
        return
    print("\n## the page in headless Chromium (SwiftShader WebGL), on the same machine")
    print(f"update ticks/s    {median_of(page, 'ticks'):8.2f}  ({100 * median_of(page, 'ticks') / 60:.2f} % of 60)")
    print(f"frames drawn/s    {median_of(page, 'drawn'):8.2f}  ({100 * median_of(page, 'drawn') / 600:.2f} % of 600)")
    print(f"frames presented/s{median_of(page, 'presented'):8.2f}  (the browser's animation frames)")
    print(f"CPU               {median_of(page, 'cpu_percent'):8.1f} % of one core, the browser's processes together")
    if pagephone:
        print(f"as a phone held upright ({PHONE[0]} x {PHONE[1]} CSS pixels, touch, picture "
              f"{PHONE[0]} x {PHONE[0] * 3 // 4}): ticks/s {median_of(pagephone, 'ticks'):.2f}, frames drawn/s "
              f"{median_of(pagephone, 'drawn'):.2f}, presented/s {median_of(pagephone, 'presented'):.2f}, "
              f"CPU {median_of(pagephone, 'cpu_percent'):.1f} %")
    if desktop:
        print(f"page / scene on sdl12-compat under Xvfb: ticks/s "
              f"{median_of(page, 'ticks') / median_of(desktop, 'ticks', 'rate'):.3f}, frames drawn/s "
              f"{median_of(page, 'drawn') / median_of(desktop, 'frames', 'rate'):.3f}")


def print_synced(libraries, synced):
    print("\n## update ticks/s on a display that syncs swaps (model), % of 60 in brackets")
    print(f"{'':34}{'60 Hz':>16}{'75 Hz':>16}{'144 Hz':>16}")
    for lib, _ in libraries:
        for forced, label in (("0", "unsynced swaps asked for"), ("1", "sync forced")):
            cells = []
            for hz in (60, 75, 144):
                runs = synced.get((lib, forced, hz))
                rate = median_of(runs, "ticks", "rate") if runs else float("nan")
                cells.append(f"{rate:6.2f} ({100 * rate / 60:5.1f} %)")
            print(f"{lib + ', ' + label:34}" + "".join(f"{c:>16}" for c in cells))


def print_loops(loops):
    print("\n## the loop that waits beside the loop that spins (the same sources, sleeping switched off)")
    print_rows(loops, 40)


def impossible_figures(args, results, synced, page, pagephone):
    """Each run whose figures cannot be: more ticks than 60 a second or frames than the cap."""
    impossible = []
    everything = list(results.items()) + [(str(k), v) for k, v in synced.items()]
    for name, runs in everything:
        if name == "glxgears" or name.startswith("start-up anchor"):
            continue
        for r in runs:
            if r["ticks"]["rate"] > 60.01:
                impossible.append(f"{name}: {r['ticks']['rate']:.3f} ticks/s")
            if r["frames"]["rate"] > 600.3:
                impossible.append(f"{name}: {r['frames']['rate']:.3f} frames/s")
    # The page runs a tick up to one display frame before it falls due, so a count may hold one tick ahead.
    for r in page + pagephone:
        if r["ticks"] > 60.01 + 1 / args.seconds or r["drawn"] > 600.3:
            impossible.append(f"page: {r['ticks']:.3f} ticks/s, {r['drawn']:.3f} frames drawn/s")
    return impossible


def main():
    args = parse_args()
    scene = os.path.join(args.build, "scene")
    probe = os.path.abspath(os.path.join(args.build, "bench", "libswapprobe.so"))
    # After the probe: it passes the probe's own lookups on to the libraries behind both.
    model = os.path.abspath(os.path.join(args.build, "rig", "libsyncdisplay.so"))
    libraries = [("sdl12-compat", {})]
    if args.sdl12:
        libraries.append(("SDL 1.2.15", {"LD_LIBRARY_PATH": args.sdl12}))
    subjects = desktop_subjects(args, libraries, scene)
    emulated = emulated_subjects(args)
    if args.only_wine_turn:
        print(f"# {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores, Xvfb, Wine 8")
        print_wine_turn(wine_turn_rows(args), args.runs)
        return 0

    xvfb, display = start_xvfb()
    if args.only_arm64:
        return only_arm64(args, libraries, scene, probe, emulated, xvfb, display)
    failed = []
    if args.before:
        try:
            frame_costs(args, libraries, display, probe, model, failed)
        finally:
            if args.only_frame_costs:
                xvfb.terminate()
                xvfb.wait()
        if args.only_frame_costs:
            return print_failures(failed)
    runtime = tempfile.mkdtemp(prefix="bench-weston-")
    results, synced, page, pagephone, pagespinning, lost, wineturn = {}, {}, [], [], [], {}, {}
    try:
        for name, command, kind, extra in subjects:
            results[name] = measure(name, command, display, [probe], args, kind, extra, failed)
        for name, command, arm64probe, extra in emulated:
            results[name] = measure(name, command, display, [arm64probe], args, SDLSWAP, extra, failed)
        wine = (wine_pace(args.build, args.windows, "scene.exe", display, args.seconds, args.runs)
                if args.windows else None)
        winespinning = (wine_pace(args.build, args.windows, "scene_spinning.exe", display, args.seconds,
                                  args.runs) if args.windows else None)
        lost = turns_lost(args, libraries, scene)
        wineturn = wine_turn_rows(args)
        on_weston(args, libraries, scene, probe, display, runtime, results, failed)
        if args.page:
            page = page_runs(args.page, args.seconds, args.runs)
            pagephone = page_runs(args.page, args.seconds, args.runs, PHONE)
        if args.page_spinning:
            pagespinning = page_runs(args.page_spinning, args.seconds, args.runs)
        synced = on_synced_display(args, libraries, scene, probe, model, display, failed)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(runtime, ignore_errors=True)

    if args.windows:
        print_wine(wine, results)
        print_wine_turn(wineturn, args.runs)
    print_turns_lost(args, lost)
    print_header(args)
    for name, runs in results.items():
        if runs:
            report(name, runs)
    print_against_glxgears(results)
    print_wayland_and_startup(libraries, results)
    print_page(page, pagephone, results)
    print_synced(libraries, synced)
    loops = loop_rows(libraries, results, wine, winespinning, page, pagephone, pagespinning)
    print_loops(loops)
    gears, ours = results.get("glxgears"), results.get("scene on sdl12-compat")
    if args.plot and gears and ours:
        plot(args.plot, ours, gears, loops)
        print(f"\nplot written to {args.plot}")
    return print_failures(failed + impossible_figures(args, results, synced, page, pagephone))


if __name__ == "__main__":
    sys.exit(main())
