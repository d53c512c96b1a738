#!/usr/bin/env python3
"""What the board's CPU goes to per request: observers at their own pace, and a driver's cycles.

Two runs against one `ppi-board --headless`, figures from /proc/PID/stat:

- observers: OBSERVERS client processes each send STATE every PERIOD_MS (awaiting each answer,
  then sleeping to the next tick) for SECONDS. The board's CPU time as a share of one core, and
  per request.
- driver: one client makes hold-less write cycles as the programs do (TAKE, read 0x37A, write
  0x37A, write 0x378, write 0x37A with /WR asserted, read 0x37A, write 0x37A, FREE), each answer
  awaited, for SECONDS. The cycle's time on the client's clock (percentiles) and the board's CPU
  time per cycle.

Usage: benchmarks/scripts/observers.py BUILD_DIR [--seconds N] [--observers N] [--period-ms MS]
                                  [--out FILE.json]
"""

import argparse
import multiprocessing
import os
import subprocess
import sys
import tempfile
import time

from board_figures import BoardLine, board_binary, cpu_seconds, write_figures


def observer(path, period, start, stop, counts, index):
    line = BoardLine(path)
    start.wait()
    done = 0
    tick = time.monotonic()
    while not stop.is_set():
        answer = line.ask(b"STATE\n")
        assert answer.startswith(b"OK "), answer
        done += 1
        tick += period
        pause = tick - time.monotonic()
        if pause > 0:
            time.sleep(pause)
    counts[index] = done


def cycle_requests(data):
    return [b"TAKE\n", b"IN 0x37A\n", b"OUT 0x37A 0x00\n", b"OUT 0x378 0x%02X\n" % data,
            b"OUT 0x37A 0x01\n", b"IN 0x37A\n", b"OUT 0x37A 0x00\n", b"FREE\n"]


def driver(path, seconds, board_pid):
    line = BoardLine(path)
    for request in cycle_requests(0):  # one unrecorded cycle
        line.ask(request)
    samples = []
    cpu_before = cpu_seconds(board_pid)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        requests = cycle_requests(len(samples) % 256)
        begin = time.perf_counter()
        for request in requests:
            line.ask(request)
        samples.append((time.perf_counter() - begin) * 1e6)
    cpu = cpu_seconds(board_pid) - cpu_before
    samples.sort()
    at = lambda q: samples[int(q * (len(samples) - 1))]
    return {"cycles": len(samples), "cycle_p50_us": at(0.5), "cycle_p90_us": at(0.9),
            "cycle_p99_us": at(0.99), "board_cpu_us_per_cycle": cpu * 1e6 / len(samples),
            "board_cpu_cores": cpu / seconds}


def observers_run(path, board_pid, seconds, count, period):
    start = multiprocessing.Event()
    stop = multiprocessing.Event()
    counts = multiprocessing.Array("l", count)
    workers = [multiprocessing.Process(target=observer, args=(path, period, start, stop, counts, i))
               for i in range(count)]
    for worker in workers:
        worker.start()
    time.sleep(0.5)  # every observer connected and greeted
    cpu_before = cpu_seconds(board_pid)
    begin = time.monotonic()
    start.set()
    time.sleep(seconds)
    stop.set()
    for worker in workers:
        worker.join()
    elapsed = time.monotonic() - begin
    cpu = cpu_seconds(board_pid) - cpu_before
    requests = sum(counts)
    return {"observers": count, "period_ms": period * 1000, "requests": requests,
            "requests_per_s": requests / elapsed, "board_cpu_pct_of_core": 100 * cpu / elapsed,
            "board_cpu_us_per_request": cpu * 1e6 / requests}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--observers", type=int, default=8)
    parser.add_argument("--period-ms", type=float, default=5)
    parser.add_argument("--out")
    args = parser.parse_args()

    board = board_binary(args.build)
    with tempfile.TemporaryDirectory(prefix="ppi-observers-") as work:
        path = os.path.join(work, "board.sock")
        log = open(os.path.join(work, "board.log"), "w+")
        process = subprocess.Popen([board, "--headless", "--socket", path], stdout=log,
                                   stderr=subprocess.STDOUT)
        try:
            deadline = time.monotonic() + 10
            listening = lambda: "escuchando" in open(log.name).read()
            while not listening() and time.monotonic() < deadline:
                time.sleep(0.01)
            if not listening():
                sys.exit("ppi-board no arrancó")
            figures = {"loadavg": os.getloadavg()[0],
                       "observers": observers_run(path, process.pid, args.seconds, args.observers,
                                                  args.period_ms / 1000),
                       "driver": driver(path, args.seconds, process.pid)}
        finally:
            process.terminate()
            process.wait(10)
    write_figures(figures, args.out)


if __name__ == "__main__":
    main()
