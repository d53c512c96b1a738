#!/usr/bin/env python3
"""The figures of the students' own programs, against one ppi-board process:

1. a Python p.write with hold 0 beside the C ppi_write it wraps: rounds that alternate the
   C program (bench_libppi_write) and its Python twin (libppi/write_calls.py), N calls each,
   each call timed on its own; the medians and their ratio (goal: at most 1.3);
2. a C program multiplexing two digits at 1 ms per write (bench_libppi_multiplex): both
   digits' brillo= every 100 ms after the first second (goal: each between 40 and 60 %).

Usage: libppi_figures.py BUILD_DIR [--rounds R] [--writes N] [--seconds S] [--out FILE.json]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.normpath(os.path.join(here, "..", ".."))
sys.path.insert(0, os.path.join(source, "python", "tests"))
from headless_board import HeadlessBoard  # noqa: E402


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def samples(command, environment):
    run = subprocess.run(command, env=environment, stdout=subprocess.PIPE, check=True)
    return [int(line) for line in run.stdout.split()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--writes", type=int, default=2000)
    parser.add_argument("--seconds", type=int, default=6)
    parser.add_argument("--out")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    bench = os.path.join(build, "benchmarks")

    with HeadlessBoard(program=os.path.join(build, "board", "app", "ppi-board")) as board:
        environment = dict(os.environ, PPI_PORT=board.port, PYTHONDONTWRITEBYTECODE="1",
                           PYTHONPATH=os.path.join(source, "python"),
                           LD_LIBRARY_PATH=os.path.join(build, "lib"),
                           PPI_BENCH_DIR=os.path.join(source, "data", "benches"))
        c_rounds, python_rounds = [], []
        for _ in range(arguments.rounds):
            c_rounds.append(samples([os.path.join(bench, "bench_libppi_write"), str(arguments.writes)],
                                    environment))
            python_rounds.append(samples([sys.executable, os.path.join(source, "benchmarks", "libppi",
                                                                       "write_calls.py"),
                                          str(arguments.writes)], environment))
        c_median = statistics.median(statistics.median(r) for r in c_rounds)
        python_median = statistics.median(statistics.median(r) for r in python_rounds)
        c_all = [s for r in c_rounds for s in r]
        python_all = [s for r in python_rounds for s in r]

        run = subprocess.run([os.path.join(bench, "bench_libppi_multiplex"), str(arguments.seconds)],
                             env=environment, stdout=subprocess.PIPE, check=True, text=True)
        shown = [line.rsplit(maxsplit=2) for line in run.stdout.splitlines()]

    figures = {
        "write": {
            "rounds": arguments.rounds, "writes": arguments.writes,
            "c_median_us": c_median / 1000, "python_median_us": python_median / 1000,
            "c_p90_us": percentile(c_all, 0.9) / 1000, "python_p90_us": percentile(python_all, 0.9) / 1000,
            "c_p99_us": percentile(c_all, 0.99) / 1000, "python_p99_us": percentile(python_all, 0.99) / 1000,
            "ratio": python_median / c_median,
        },
        "multiplex": {
            "seconds": arguments.seconds, "samples": len(shown),
            "texts": sorted({text for text, _, _ in shown}),
            "left": [int(left) for _, left, _ in shown],
            "right": [int(right) for _, _, right in shown],
        },
    }
    text = json.dumps(figures, indent=2)
    if arguments.out:
        with open(arguments.out, "w") as out:
            out.write(text + "\n")
    print(text)


if __name__ == "__main__":
    main()
