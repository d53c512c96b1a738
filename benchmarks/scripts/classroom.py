#!/usr/bin/env python3
"""The board in a classroom: one write cycle every 50 ms, headless and with its window.

One client makes write cycles as the programs do, each with its 50 ms hold (TAKE, read 0x37A,
write 0x37A, write 0x378, write 0x37A with /WR asserted, the hold, read 0x37A, write 0x37A,
FREE), one after the other for SECONDS, so the board sees a cycle every 50 ms as a student's
exercise makes them. The board runs once with --headless and once with its window (on an Xvfb
of 1920x1080 when it is installed, else on Qt's offscreen platform), then both again with the
largest example bench. Figures from /proc: the board's CPU time as a share of one core, that of
its main thread (the window's), and the window's over the headless board's.

Usage: benchmarks/scripts/classroom.py BUILD_DIR [--seconds N] [--out FILE.json]
"""

import argparse
import os
import shutil
import tempfile
import time

from board_figures import BoardLine, board_binary, cpu_seconds, start_board, start_xvfb, write_figures

HOLD = 0.050
BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "benches",
                     "banco-completo.json")


def cycle(line, data):
    for request in (b"TAKE\n", b"IN 0x37A\n", b"OUT 0x37A 0x00\n", b"OUT 0x378 0x%02X\n" % data,
                    b"OUT 0x37A 0x01\n"):
        line.ask(request)
    time.sleep(HOLD)
    for request in (b"IN 0x37A\n", b"OUT 0x37A 0x00\n", b"FREE\n"):
        line.ask(request)


def run(binary, work, windowed, display, seconds, bench):
    board, path = start_board(binary, work, windowed, display, bench)
    try:
        line = BoardLine(path)
        # The window shown and settled, and a few cycles before the count.
        end = time.monotonic() + 1.0
        data = 0
        while time.monotonic() < end:
            cycle(line, data)
            data = (data + 1) % 256
        cpu_before = cpu_seconds(board.pid)
        main_before = cpu_seconds(board.pid, board.pid)
        began = time.monotonic()
        cycles = 0
        while time.monotonic() - began < seconds:
            cycle(line, data)
            data = (data + 1) % 256
            cycles += 1
        elapsed = time.monotonic() - began
        cpu = cpu_seconds(board.pid) - cpu_before
        main_cpu = cpu_seconds(board.pid, board.pid) - main_before
        line.close()
        return {
            "board": "window" if windowed else "headless",
            "platform": ("xcb" if display else "offscreen") if windowed else "none",
            "bench": os.path.basename(bench) if bench else None,
            "seconds": round(elapsed, 2),
            "cycles": cycles,
            "cycle_ms": round(elapsed / cycles * 1000, 2) if cycles else None,
            "cpu_percent": round(cpu / elapsed * 100, 2),
            "main_thread_percent": round(main_cpu / elapsed * 100, 2),
        }
    finally:
        board.terminate()
        board.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--out")
    options = parser.parse_args()
    board = board_binary(options.build)

    work = tempfile.mkdtemp(prefix="ppi-classroom-")  # mode 0700
    xvfb, display = start_xvfb(work, "1920x1080")
    try:
        runs = []
        for bench in (None, os.path.normpath(BENCH)):
            runs.append(run(board, work, False, None, options.seconds, bench))
            runs.append(run(board, work, True, display, options.seconds, bench))
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)

    def ratio(headless, window):
        return round(window["cpu_percent"] / headless["cpu_percent"], 2) if headless["cpu_percent"] else None

    summary = {
        "runs": runs,
        "window_over_headless_cpu": ratio(runs[0], runs[1]),
        "window_over_headless_cpu_with_bench": ratio(runs[2], runs[3]),
        "loadavg": open("/proc/loadavg").read().split()[:3],
        "nproc": os.cpu_count(),
    }
    write_figures(summary, options.out)


if __name__ == "__main__":
    main()
