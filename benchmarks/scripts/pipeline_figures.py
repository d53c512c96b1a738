#!/usr/bin/env python3
"""A cycle's round trips and cost, and clients sharing a board, for one build or several.

Runs bench_pipeline of each BUILD_DIR in turn, ROUNDS times (build 1, build 2, ..., build 1,
...), so a machine whose load changes weighs on every build alike, and prints the median of
each figure per build, and for a second build its ratio to the first: what a change did, on
one machine at one time.

Usage: benchmarks/scripts/pipeline_figures.py BUILD_DIR [BUILD_DIR ...] [--rounds N]
       [--filter REGEX] [--out FILE.json]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

# (benchmark name, counter): what is shown, in this order.
FIGURES = [
    ("BM_RoundTripsPerCycle/0", "round_trips"),
    ("BM_RoundTripsPerCycle/1", "round_trips"),
    ("BM_WriteCycle/0", "cycle_p50_us"),
    ("BM_WriteCycle/1", "cycle_p50_us"),
    ("BM_ClientsTogether/1", "cycles_per_s"),
    ("BM_ClientsTogether/8", "cycles_per_s"),
    ("BM_ClientsTogether/8", "fewest_share"),
    ("BM_ClientsTogether/1", "switches_per_cycle"),
    ("BM_ClientsTogether/8", "switches_per_cycle"),
    ("BM_ClientsTogether/1", "board_cpu_us_per_cycle"),
    ("BM_ClientsTogether/8", "board_cpu_us_per_cycle"),
    ("BM_Classroom", "board_cpu_percent"),
    ("BM_Classroom", "board_cpu_us_per_cycle"),
]


def run(build, extra):
    binary = os.path.join(build, "benchmarks", "bench_pipeline")
    if not os.access(binary, os.X_OK):
        sys.exit(f"falta {binary}; compile primero")
    out = subprocess.run([binary, "--benchmark_format=json", *extra], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    figures = {}
    for bench in json.loads(out)["benchmarks"]:
        name = bench["name"].split("/iterations")[0].split("/real_time")[0]
        for key, value in bench.items():
            if isinstance(value, (int, float)):
                figures[(name, key)] = value
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--filter", default="")
    parser.add_argument("--out")
    args = parser.parse_args()
    extra = [f"--benchmark_filter={args.filter}"] if args.filter else []

    samples = {build: {} for build in args.builds}
    for _ in range(args.rounds):
        for build in args.builds:
            for key, value in run(build, extra).items():
                samples[build].setdefault(key, []).append(value)

    medians = {build: {key: statistics.median(values) for key, values in figures.items()}
               for build, figures in samples.items()}
    first = args.builds[0]
    print("| figure | " + " | ".join(args.builds) + (" | ratio |" if len(args.builds) > 1 else " |"))
    print("|---" * (len(args.builds) + 1 + (len(args.builds) > 1)) + "|")
    for key in FIGURES:
        if key not in medians[first]:
            continue
        row = [f"{medians[b].get(key, float('nan')):.4g}" for b in args.builds]
        ratio = ""
        if len(args.builds) > 1 and medians[first][key]:
            ratio = f" | {medians[args.builds[-1]].get(key, float('nan')) / medians[first][key]:.2f}"
        print(f"| {key[0]} {key[1]} | " + " | ".join(row) + ratio + " |")
    if args.out:
        with open(args.out, "w") as out:
            json.dump({b: {f"{k[0]} {k[1]}": v for k, v in s.items()} for b, s in samples.items()},
                      out, indent=1)


if __name__ == "__main__":
    main()
