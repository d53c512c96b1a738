#!/usr/bin/env python3
"""How long a headless ppi-board takes to start: from spawning the process to its socket
answering the greeting "PPI-BOARD 1", with the largest example bench. A grader starts one
board per submission, so this is paid once per student.

Two ways are measured, interleaved run by run so they share the machine's state: a board with
its socket and bench alone, and a board as a grader starts it (--checker-socket and --log
beside them), timed to the greeting on the program's socket. Each start gets a fresh folder;
the board is ended with SIGTERM and must exit 0. Connecting is tried every 100 µs, so a start
reads up to that much late. Goal: median at most 50 ms.

Usage: benchmarks/scripts/board_start.py BUILD_DIR [--starts N] [--out FILE.json]
"""

import argparse
import os
import shutil
import signal
import socket
import statistics
import tempfile
import time

from board_figures import board_binary, write_figures

GOAL_MS = 50.0
BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "benches",
                     "banco-completo.json")


def greeted_after(binary, folder, grader):
    """Milliseconds from spawn to the greeting on the board's socket."""
    path = os.path.join(folder, "placa.sock")
    arguments = [binary, "--headless", "--socket", path, "--bench", BENCH]
    if grader:
        arguments += ["--checker-socket", os.path.join(folder, "corrector.sock"),
                      "--log", os.path.join(folder, "registro.csv")]
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.monotonic()
    pid = os.posix_spawn(binary, arguments, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    os.close(devnull)
    try:
        deadline = start + 10
        while True:
            conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                conn.connect(path)
                conn.settimeout(max(deadline - time.monotonic(), 0.001))
                greeting = conn.recv(64)
                elapsed = (time.monotonic() - start) * 1000
                if greeting != b"PPI-BOARD 1\n":
                    raise SystemExit(f"saludo inesperado: {greeting!r}")
                return elapsed
            except (FileNotFoundError, ConnectionRefusedError):
                if time.monotonic() > deadline:
                    raise SystemExit("ppi-board no contestó en 10 s")
                time.sleep(0.0001)
            finally:
                conn.close()
    finally:
        os.kill(pid, signal.SIGTERM)
        _, status = os.waitpid(pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit(f"ppi-board salió con {os.waitstatus_to_exitcode(status)}")


def spread(samples):
    ordered = sorted(samples)
    return {"median_ms": statistics.median(ordered), "min_ms": ordered[0],
            "p90_ms": ordered[int(0.9 * (len(ordered) - 1))], "max_ms": ordered[-1], "starts": len(ordered)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--starts", type=int, default=101)
    parser.add_argument("--out")
    args = parser.parse_args()
    binary = board_binary(args.build)
    if not os.path.exists(BENCH):
        raise SystemExit(f"falta {BENCH}")

    work = tempfile.mkdtemp(prefix="ppi-board-start-")  # mode 0700
    try:
        samples = {"bench": [], "grader": []}
        # One unrecorded start of each first: the page cache.
        for round_ in range(args.starts + 1):
            for way in ("bench", "grader") if round_ % 2 == 0 else ("grader", "bench"):
                folder = tempfile.mkdtemp(dir=work)
                elapsed = greeted_after(binary, folder, way == "grader")
                shutil.rmtree(folder)
                if round_ > 0:
                    samples[way].append(elapsed)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    figures = {"goal_ms": GOAL_MS, "bench_file": os.path.basename(BENCH), "loadavg": os.getloadavg()[0]}
    for way, values in samples.items():
        figures[way] = spread(values)
        figures[way]["goal"] = "met" if figures[way]["median_ms"] <= GOAL_MS else "missed"
    write_figures(figures, args.out)


if __name__ == "__main__":
    main()
