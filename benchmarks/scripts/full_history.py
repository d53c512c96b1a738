#!/usr/bin/env python3
"""The windowed board's memory once its history is full, against a minimal Qt program.

On one Xvfb (1280x1024, QT_QPA_PLATFORM=xcb): benchmarks/minimal_qt's resident memory once
shown, measured by window-probe as startup.sh does (the median of ROUNDS); then a windowed
ppi-board, its resident memory once shown, and again after CLIENTS client processes have made
REQUESTS requests in all (whole write cycles to port B and a read back, each block taken with
TAKE and FREE, as flood.py sends them, so most requests change the board's lines and the window's history fills to its bound
many times over), once the window has caught up. The figures: each against minimal-qt.

Usage: benchmarks/scripts/full_history.py BUILD_DIR [--requests N] [--clients N] [--rounds N]
                                          [--out FILE.json]
"""

import argparse
import json
import multiprocessing
import os
import shutil
import statistics
import subprocess
import tempfile
import time

from board_figures import board_binary, start_xvfb, write_figures
from flood import client


def resident_kb(pid):
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                figures[name] = int(value.split()[0])
    return figures


def minimal_rss(build, env, rounds):
    probe = os.path.join(build, "benchmarks", "window-probe")
    minimal = os.path.join(build, "benchmarks", "minimal_qt", "minimal-qt")
    samples = []
    for _ in range(rounds + 1):  # the first unrecorded: caches
        line = subprocess.run([probe, "--", minimal], env=env, check=True, capture_output=True,
                              text=True).stdout
        samples.append(json.loads(line)["rss_kb"])
    return statistics.median(samples[1:])


def settled(pid, seconds=0.4):
    """Waits until the process's CPU time stops moving (the window painted, the history read)."""
    def cpu():
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    last = cpu()
    while True:
        time.sleep(seconds)
        now = cpu()
        if now == last:
            return
        last = now


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--requests", type=int, default=5_000_000)
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--out")
    options = parser.parse_args()
    binary = board_binary(options.build)

    work = tempfile.mkdtemp(prefix="ppi-history-")  # mode 0700
    xvfb, display = start_xvfb(work)
    if not xvfb:
        raise SystemExit("falta Xvfb")
    board = None
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=work)
        env.pop("PPI_PORT", None)
        minimal = minimal_rss(options.build, env, options.rounds)

        path = os.path.join(work, "board.sock")
        board = subprocess.Popen([binary, "--socket", path], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        said = board.stderr.readline().decode()
        if "escuchando" not in said:
            raise RuntimeError("ppi-board did not start: " + said)
        time.sleep(0.5)
        settled(board.pid)
        shown = resident_kb(board.pid)

        start = multiprocessing.Event()
        stop = multiprocessing.Event()
        counts = multiprocessing.Array("q", options.clients)
        progress = multiprocessing.Array("q", options.clients)
        workers = [multiprocessing.Process(target=client, args=(path, start, stop, counts, i, progress))
                   for i in range(options.clients)]
        for worker in workers:
            worker.start()
        began = time.monotonic()
        start.set()
        while sum(progress) < options.requests:
            time.sleep(0.25)
        stop.set()
        for worker in workers:
            worker.join()
        elapsed = time.monotonic() - began
        settled(board.pid)
        full = resident_kb(board.pid)
    finally:
        if board:
            board.terminate()
            board.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)

    figures = {
        "minimal_qt_rss_kb": minimal,
        "board_shown_rss_kb": shown["VmRSS"],
        "board_full_rss_kb": full["VmRSS"],
        "board_full_hwm_kb": full["VmHWM"],
        "requests": sum(counts),
        "seconds": round(elapsed, 1),
        "shown_over_minimal": round(shown["VmRSS"] / minimal, 3),
        "full_over_minimal": round(full["VmRSS"] / minimal, 3),
        "growth_kb": full["VmRSS"] - shown["VmRSS"],
        "loadavg": open("/proc/loadavg").read().split()[:3],
    }
    write_figures(figures, options.out)


if __name__ == "__main__":
    main()
