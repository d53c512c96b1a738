#!/usr/bin/env python3
"""A flood of requests against ppi-board, headless and with its window: CPU and threads.

CLIENTS processes each keep one connection and send OUT and IN requests back to back, each
answer awaited, for SECONDS: whole write cycles, each block of them taken with TAKE and given
back with FREE as our clients do, so every client drives in turn and changes the data lines,
/WR and the log as fast as the board answers. The board runs once with --headless and once with its window
(on Xvfb when it is installed, else on Qt's offscreen platform). Figures per run, from /proc:
the board's CPU time (user + system) as cores, that of its main thread (the window's, when
there is one), the requests answered per second, the CPU time per request, and its threads
when idle and at most during the flood.

Usage: benchmarks/scripts/flood.py BUILD_DIR [--seconds N] [--clients N] [--out FILE.json]
"""

import argparse
import multiprocessing
import os
import shutil
import tempfile
import time

from board_figures import BoardLine, board_binary, cpu_seconds, start_board, start_xvfb, write_figures


def threads(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    return 0


def client(path, start, stop, counts, index, progress=None):
    line = BoardLine(path)
    # Whole write cycles to port B (data, /WR with A1 A0 = 01, release) and a read back,
    # taken as our clients take the board (TAKE ... FREE), so every client's requests are
    # served in turn and none is an ERR busy: each changes the lines, the log and the trace.
    requests = [b"TAKE\n"]
    for i in range(16):
        requests += [b"OUT 0x378 0x%02X\n" % (index * 16 + i), b"OUT 0x37A 0x01\n", b"OUT 0x37A 0x00\n"]
    requests += [b"IN 0x37A\n", b"FREE\n"]
    start.wait()
    done = 0
    while not stop.is_set():
        for request in requests:
            answer = line.ask(request)
            if not answer.startswith(b"OK"):
                raise RuntimeError(f"{request!r}: {answer!r}")
            done += 1
        if progress is not None:
            progress[index] = done
    counts[index] = done
    line.close()


def run(binary, work, windowed, display, seconds, clients):
    board, path = start_board(binary, work, windowed, display)
    try:
        time.sleep(1.0)  # the window shown and settled
        idle_threads = threads(board.pid)

        start = multiprocessing.Event()
        stop = multiprocessing.Event()
        counts = multiprocessing.Array("q", clients)
        workers = [multiprocessing.Process(target=client, args=(path, start, stop, counts, i))
                   for i in range(clients)]
        for worker in workers:
            worker.start()
        time.sleep(0.5)
        most_threads = threads(board.pid)
        cpu_before = cpu_seconds(board.pid)
        main_before = cpu_seconds(board.pid, board.pid)  # the main thread: the window's, if any
        began = time.monotonic()
        start.set()
        while time.monotonic() - began < seconds:
            time.sleep(0.25)
            most_threads = max(most_threads, threads(board.pid))
        stop.set()
        cpu = cpu_seconds(board.pid) - cpu_before
        main_cpu = cpu_seconds(board.pid, board.pid) - main_before
        elapsed = time.monotonic() - began
        for worker in workers:
            worker.join()
        requests = sum(counts)
        return {
            "board": "window" if windowed else "headless",
            "platform": ("xcb" if display else "offscreen") if windowed else "none",
            "seconds": round(elapsed, 2),
            "clients": clients,
            "cpu_cores": round(cpu / elapsed, 3),
            "main_thread_cores": round(main_cpu / elapsed, 3),
            "requests_per_second": round(requests / elapsed),
            "cpu_us_per_request": round(cpu / requests * 1e6, 3) if requests else None,
            "threads_idle": idle_threads,
            "threads_most": most_threads,
        }
    finally:
        board.terminate()
        board.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--out")
    options = parser.parse_args()
    board = board_binary(options.build)

    work = tempfile.mkdtemp(prefix="ppi-flood-")  # mode 0700
    xvfb, display = start_xvfb(work)
    try:
        results = [run(board, work, False, None, options.seconds, options.clients),
                   run(board, work, True, display, options.seconds, options.clients)]
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)

    headless, window = results
    summary = {
        "runs": results,
        "window_over_headless_cpu": round(window["cpu_cores"] / headless["cpu_cores"], 3),
        "window_over_headless_cpu_per_request":
            round(window["cpu_us_per_request"] / headless["cpu_us_per_request"], 3),
        "loadavg": open("/proc/loadavg").read().split()[:3],
        "nproc": os.cpu_count(),
    }
    write_figures(summary, options.out)


if __name__ == "__main__":
    main()
