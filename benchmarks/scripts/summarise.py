#!/usr/bin/env python3
"""Turns the JSON that run-all.sh writes into the table of docs/performance.md.

Usage: summarise.py FIGURES_DIR > summary.md
"""
import json
import os
import statistics
import sys

figures = sys.argv[1]


def load(name):
    path = os.path.join(figures, name)
    return json.load(open(path)) if os.path.exists(path) else None


def runs(data):
    """Benchmark entries by run name; the median aggregate where there are repetitions."""
    out = {}
    for entry in (data or {}).get("benchmarks", []):
        name = entry.get("run_name", entry["name"])
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        out[name] = entry
    return out


def us(value):
    return f"{value:.1f} µs" if value < 1000 else f"{value / 1000:.2f} ms"


rows = []


def row(figure, median, spread, goal, met):
    verdict = {True: "met", False: "**not met**", None: "—"}[met]
    rows.append(f"| {figure} | {median} | {spread} | {goal} | {verdict} |")


def missing(figure, why):
    row(figure, "n/a", why, "", None)


def percentiles_row(figure, e, key, goal="", limit=None):
    """A row of a latency's median with p90 and p99 for its spread; met when the median is under limit."""
    median = e[f"{key}_p50_us"]
    row(figure, us(median), f"p90 {us(e[f'{key}_p90_us'])}, p99 {us(e[f'{key}_p99_us'])}", goal,
        median < limit if limit is not None else None)


# The benchmarks' argument for where the board runs.
BOARD_PLACES = (("1", "ppi-board process"), ("0", "server in the benchmark's process"))


def percentiles_rows_by_place(runs_, benchmark, figure, key, goal, limit):
    """percentiles_row for a benchmark run once with the board in each of its places."""
    for arg, what in BOARD_PLACES:
        e = runs_.get(f"{benchmark}/{arg}")
        if ok(e):
            percentiles_row(f"{figure} ({what})", e, key, goal, limit)


cycle = runs(load("cycle.json"))
hold = runs(load("hold.json"))
load_ = runs(load("board_load.json"))
bench_load = runs(load("bench_load.json"))
capture = runs(load("capture.json"))
startup = load("startup.json")
paint = runs(load("paint.json"))
lib = runs(load("lib.json"))


def ok(entry):
    return entry is not None and not entry.get("error_occurred")


holds = {
    "BM_HoldOnBoard/0/iterations:1": "product: no slack, final spin",
    "BM_HoldOnBoard/1/iterations:1": "no slack, no spin",
    "BM_HoldOnBoard/2/iterations:1": "default 50 µs slack, no spin",
}
for name, what in holds.items():
    e = hold.get(name)
    if not ok(e):
        missing(f"Hold overshoot seen by the board ({what})", "did not run")
        continue
    product = name.endswith("/0/iterations:1")
    row(f"Hold overshoot seen by the board, {int(e['board_hold_over_n'])} cycles ({what})",
        us(e["board_hold_over_p50_us"]),
        f"p90 {us(e['board_hold_over_p90_us'])}, p99 {us(e['board_hold_over_p99_us'])}, "
        f"max {us(e['board_hold_over_max_us'])}",
        "median < 0.2 ms, p99 < 1 ms" if product else "",
        (e["board_hold_over_p50_us"] < 200 and e["board_hold_over_p99_us"] < 1000) if product else None)
    percentiles_row(f"Sleep's own overshoot ({what})", e, "sleep_over")
    if product:
        row("Whole cycle minus 50 ms, board backend (client's clock)", us(e["cycle_over_p50_us"]),
            f"p90 {us(e['cycle_over_p90_us'])}, p99 {us(e['cycle_over_p99_us'])}, "
            f"max {us(e['cycle_over_max_us'])}",
            "< 1 ms", e["cycle_over_p99_us"] < 1000)

for hold_us in (100, 500, 1000, 2000):
    e = hold.get(f"BM_ShortHold/{hold_us}")
    if ok(e):
        percentiles_row(f"Sleep's own overshoot for a hold of {hold_us / 1000:g} ms (product)", e, "sleep_over")

e = cycle.get("BM_CycleOverheadLoopback")
if ok(e):
    row("Cycle overhead, recording fake (loopback port)", f"{e['real_time']:.1f} ns",
        "median of repetitions", "", None)
percentiles_rows_by_place(cycle, "BM_CycleOverheadBoard", "Cycle overhead, board over its socket", "cycle",
                          "< 0.5 ms", 500)
percentiles_rows_by_place(cycle, "BM_ReadCycleOverheadBoard", "Read cycle overhead (hold 0), board over its socket",
                          "cycle", "", None)
for arg, what in BOARD_PLACES:
    write, read = cycle.get(f"BM_CycleOverheadBoard/{arg}"), cycle.get(f"BM_ReadCycleOverheadBoard/{arg}")
    if ok(write) and ok(read):
        ratio = read["cycle_p50_us"] / write["cycle_p50_us"]
        row(f"Read cycle / write cycle overhead, board ({what})", f"{ratio:.2f}",
            f"{us(read['cycle_p50_us'])} vs {us(write['cycle_p50_us'])}, medians of the same run", "≤ 1.2",
            ratio <= 1.2)
e = cycle.get("BM_CycleOverheadPpdev")
if ok(e):
    row("Cycle overhead, ppdev", us(e["cycle_p50_us"]), f"p99 {us(e['cycle_p99_us'])}", "", None)
else:
    missing("Cycle overhead, ppdev", "no stand-in device (no CUSE); see below")
e = cycle.get("BM_CycleOverheadPpdevStandIn")
if ok(e):
    percentiles_row("Cycle overhead, ppdev backend over a stand-in driver (one syscall per driver call)", e,
                    "cycle")
e = cycle.get("BM_IoctlFloor")
if ok(e):
    row("One refused ioctl (floor of a ppdev access)", f"{e['real_time']:.0f} ns", "", "", None)
percentiles_rows_by_place(cycle, "BM_BoardRoundTripOverFloor", "Board round trip IN 0x37A → OK", "trip",
                          "median < 20 µs", 20)
for arg, what in BOARD_PLACES:
    e = cycle.get(f"BM_BoardRoundTripOverFloor/{arg}")
    if ok(e):
        row(f"Board round trip / floor ({what})", f"{e['trip_over_floor']:.2f}",
            f"{us(e['trip_p50_us'])} vs {us(e['floor_p50_us'])}, in turn, pinned, in the same run", "", None)

e = lib.get("BM_LibWriteAgainstFloor")
if ok(e):
    row("libppi: ppi_write with hold 0 / three floor round trips (ppi-board process)",
        f"{e['write_over_floor3']:.2f}",
        f"{us(e['write_p50_us'])} vs {us(e['floor3_p50_us'])}, timed in turn in the same run", "≤ 1.2",
        e["write_over_floor3"] <= 1.2)
e = lib.get("BM_KeypadScan")
if ok(e):
    percentiles_row("libppi: one 4-row keypad scan (a write and a read per row) at hold 0.5 ms (ppi-board process)",
                    e, "scan", "< 10 ms", 10000)

for arg, what in BOARD_PLACES:
    e = load_.get(f"BM_BoardLoad/{arg}/iterations:1")
    if not ok(e):
        continue
    row(f"Accesses per second from one driver ({what})", f"{e['accesses_per_s']:.0f} /s",
        f"{int(e['accesses'])} accesses", "", None)
    steps = ", ".join(f"{int(e[f'rss_step{i}_kb'])}" for i in range(1, 5))
    growth = e["rss_step4_kb"] - e["rss_full_bounds_kb"]
    row(f"Resident memory after {int(e['accesses'])} accesses ({what})",
        f"{int(e['rss_step4_kb'])} kB",
        f"start {int(e['rss_start_kb'])} kB, bounds full {int(e['rss_full_bounds_kb'])} kB, "
        f"each quarter {steps} kB",
        "no growth once the bounds are full (≤ 64 kB)", growth <= 64)
e = load_.get("BM_ModelAccess")
if ok(e):
    row("Model alone, per access (no socket)", f"{1e9 / e['items_per_second']:.0f} ns", "", "", None)
e = load_.get("BM_FullSnapshot")
if ok(e):
    row("Full board snapshot (window redraw, under the board's lock)", us(e["real_time"]), "", "", None)

for name, e in sorted(paint.items()):
    if not ok(e):
        continue
    if name.startswith("BM_PaintBench/"):
        bench = name.split("/", 1)[1]
        row(f"Painting one frame of the example bench {bench} ({int(e['parts'])} parts, look included)",
            us(e["real_time"]), "", "< 4 ms", e["real_time"] < 4000)
    elif name == "BM_PaintEveryExample":
        row(f"Painting every example's parts in one frame ({int(e['parts'])} parts)",
            us(e["real_time"]), "", "< 4 ms", e["real_time"] < 4000)

if startup:
    progs = startup["programs"]
    base = progs["minimal-qt"]
    for name in ("ppi-panel", "ppi-board", "ppi-board-bench", "minimal-qt-sized"):
        p = progs.get(name)
        if not p:
            continue
        goal = name != "minimal-qt-sized"
        label = {"ppi-board-bench": "ppi-board with banco-completo.json",
                 "minimal-qt-sized": "minimal-qt at the board's size"}.get(name, name)
        # The bench's window has a memory goal of its own; its start-up is shown, not judged.
        memory_goal = 1.3 if name == "ppi-board-bench" else 1.2
        time_goal = goal and name != "ppi-board-bench"
        t = p["map_ms"]
        if "ratio_to_sized" in p:
            sized = progs["minimal-qt-sized"]
            row(f"Start-up to window mapped, {label} / minimal-qt at its size ({sized['window']})",
                f"{p['ratio_to_sized']['map_ms']:.2f}",
                f"{t['median']:.1f} ms vs {sized['map_ms']['median']:.1f} ms", "≤ 1.2",
                p["ratio_to_sized"]["map_ms"] <= 1.2)
        row(f"Start-up to window mapped, {label} ({p['window']}) / minimal-qt ({base['window']})",
            f"{p['ratio']['map_ms']:.2f}",
            f"{t['median']:.1f} ms (min {t['min']:.1f}, max {t['max']:.1f}) vs "
            f"{base['map_ms']['median']:.1f} ms", "< 1.2" if time_goal else "",
            p["ratio"]["map_ms"] < 1.2 if time_goal else None)
        r = p["rss_kb"]
        row(f"Resident memory once shown, {label} / minimal-qt", f"{p['ratio']['rss_kb']:.2f}",
            f"{r['median']:.0f} kB (min {r['min']:.0f}, max {r['max']:.0f}) vs "
            f"{base['rss_kb']['median']:.0f} kB; PSS ratio {p['ratio']['pss_kb']:.2f}",
            f"< {memory_goal}" if goal else "", p["ratio"]["rss_kb"] < memory_goal if goal else None)

classroom = load("classroom.json")
if classroom:
    cpu = classroom["cpu_percent_board_and_x_server"]
    for tab, ratio in classroom["window_over_headless"].items():
        row(f"Board and X server CPU, libppi's write cycles on {classroom['screen']}, {tab} tab / headless",
            f"{ratio:.2f}" if ratio is not None else "n/a",
            f"{cpu[tab]:.2f} % of a core vs {cpu['headless']:.2f} %, median of {classroom['rounds']} "
            f"interleaved rounds with {classroom['bench']}", "≤ 3", ratio is not None and ratio <= 3)
    for tab, rate in classroom["idle_wakeups_per_second"].items():
        row(f"Wake-ups a second with {classroom['bench']} and nothing happening, {tab}", f"{rate:.1f}", "", "0",
            rate == 0)

history = load("full_history.json")
if history:
    row(f"Resident memory with the history full after {history['requests']} requests, ppi-board / minimal-qt",
        f"{history['full_over_minimal']:.3f}",
        f"{history['board_full_rss_kb']} kB vs {history['minimal_qt_rss_kb']:.0f} kB; "
        f"{history['growth_kb']} kB more than once shown", "≤ 1.35", history["full_over_minimal"] <= 1.35)

machine = {}
path = os.path.join(figures, "machine.txt")
if os.path.exists(path):
    for line in open(path):
        key, _, value = line.strip().partition("=")
        machine[key] = value

print(f"Machine: {machine.get('cpu', '?')}, nproc {machine.get('nproc', '?')}, "
      f"kernel {machine.get('kernel', '?')}; load average before {machine.get('loadavg_before', '?')}, "
      f"after {machine.get('loadavg_after', '?')}."
      + (f" Start-up: {startup['rounds']} rounds each, {startup['platform']}." if startup else ""))
without = bench_load.get("BM_BenchLoad/0/iterations:1")
with_bench = bench_load.get("BM_BenchLoad/1/iterations:1")
if ok(without) and ok(with_bench):
    ratio = with_bench["accesses_per_s"] / without["accesses_per_s"]
    row("Accesses per second with the largest example bench / without (server in the benchmark's process)",
        f"{ratio:.2f}", f"{with_bench['accesses_per_s']:.0f} /s vs {without['accesses_per_s']:.0f} /s",
        "≥ 0.9", ratio >= 0.9)
e = bench_load.get("BM_InputsLoad/iterations:1")
if ok(e):
    row("Accesses per second with the four input parts / without (in-process servers, alternate rounds)",
        f"{e['ratio']:.2f}", f"{e['inputs_per_s']:.0f} /s vs {e['plain_per_s']:.0f} /s", "≥ 0.9", e["ratio"] >= 0.9)
e = load_.get("BM_CaptureCost/iterations:1")
if ok(e):
    row("Accesses per second lost to --capture (ppi-board processes, alternate rounds)",
        f"{e['cost_pct']:.1f} %",
        f"{e['capturing_per_s']:.0f} /s capturing vs {e['plain_per_s']:.0f} /s not", "< 5 %",
        e["cost_pct"] < 5)
    row("Resident memory growth of a capturing board over the run", f"{e['capturing_rss_growth_kb']:.0f} kB",
        f"{e['capturing_rss_kb']:.0f} kB at the end", "no growth (≤ 64 kB)", e["capturing_rss_growth_kb"] <= 64)
e = capture.get("BM_SaveFullHistoryAsVcd")
if ok(e):
    row(f"Saving the window's full history as VCD ({int(e['changes'])} changes, {e['file_kb'] / 1024:.1f} MB)",
        f"{e['real_time']:.1f} ms", "median of repetitions", "< 200 ms", e["real_time"] < 200)
for arg, what in (("0", "the whole history"), ("1", "about one change every two pixels")):
    e = capture.get(f"BM_TimingViewFrame/{arg}")
    if ok(e):
        row(f"Timing view frame, {int(e['changes'])} changes held, {what}", f"{e['real_time']:.2f} ms",
            f"{int(e['width_px'])} px wide, median of repetitions", "< 8 ms", e["real_time"] < 8)

# ppi-write-run.sh: key=value lines.
path = os.path.join(figures, "ppi_write_run.txt")
if os.path.exists(path):
    run = dict(line.strip().partition("=")[::2] for line in open(path) if "=" in line)
    row(f"ppi-write -f of {run['cycles']} cycles, whole program against a ppi-board process "
        f"({run['runs']} runs)", f"{float(run['median_ms']):.1f} ms",
        f"min {float(run['min_ms']):.1f}, max {float(run['max_ms']):.1f} ms; "
        f"{run['beyond_hold_per_cycle_us']} µs per cycle beyond the hold",
        f"< {float(run['goal_ms']):.1f} ms", run["goal"] == "met")

# libppi_figures.py: the Python module beside the C call, and a multiplexed display in C.
libppi = load("libppi.json")
if libppi:
    w = libppi["write"]
    row(f"Python p.write, hold 0, against a ppi-board process ({w['rounds']} rounds of {w['writes']})",
        us(w["python_median_us"]), f"p90 {us(w['python_p90_us'])}, p99 {us(w['python_p99_us'])}", "", None)
    row(f"C ppi_write, hold 0, the same board, rounds alternating with Python's",
        us(w["c_median_us"]), f"p90 {us(w['c_p90_us'])}, p99 {us(w['c_p99_us'])}", "", None)
    row("Python p.write over the C call (ratio of medians)", f"{w['ratio']:.3f}×", "", "≤ 1.3×",
        w["ratio"] <= 1.3)
    m = libppi["multiplex"]
    for side in ("left", "right"):
        values = m[side]
        if values:
            row(f"Multiplexed \"25\" in C at 1 ms per write: {side} digit's brillo= over a second "
                f"({m['samples']} samples in {m['seconds']} s, shown {', '.join(m['texts'])})",
                f"{statistics.median(values):g} %", f"min {min(values)}, max {max(values)} %",
                "each 40–60 %", all(40 <= v <= 60 for v in values) and m["texts"] == ['"25"'])
# board_start.py: a headless board with the largest bench, spawn to greeting.
start = load("board_start.json")
if start:
    for way, what in (("bench", "with its bench"), ("grader", "as a grader starts it, with --checker-socket and --log")):
        s = start[way]
        row(f"Headless ppi-board start to its greeting, {start['bench_file']}, {what} ({s['starts']} starts)",
            f"{s['median_ms']:.1f} ms", f"min {s['min_ms']:.1f}, p90 {s['p90_ms']:.1f}, max {s['max_ms']:.1f} ms",
            f"median ≤ {start['goal_ms']:.0f} ms", s["median_ms"] <= start["goal_ms"])

print()
print("| Figure | Median | Spread | Goal | |")
print("|---|---|---|---|---|")
print("\n".join(rows))
