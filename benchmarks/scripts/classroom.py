#!/usr/bin/env python3
"""The board in a classroom, as a student meets it: libppi's write cycles on a 1366x768 screen.

A student's program writes through libppi (its own client, its 50 ms hold: one cycle every
50 ms or so) to a board carrying the largest example bench. The board runs headless, and with
its window on an Xvfb of the laptop's size (1366x768), where the window folds into tabs: once
with each tab shown (Placa, Cronograma, Banco; chosen with the tab's key, as a student clicks
it). The runs are interleaved, ROUNDS rounds of every case in turn, so each case meets the
machine as the others do. CPU is the board's and the X server's together (the X server does
the window's drawing), as a share of one core; each case's median over the rounds, and the
windowed cases over the headless one (goal: at most 3 on every tab).

Then the same board with its bench and no client at all: how often its threads wake up in
IDLE seconds, counted from 12 s after its start, on each tab (goal: 0, nothing changes).

Usage: benchmarks/scripts/classroom.py BUILD_DIR [--seconds N] [--rounds N] [--idle N]
                                        [--out FILE.json]
"""

import argparse
import ctypes
import os
import shutil
import statistics
import subprocess
import tempfile
import time

from board_figures import board_binary, cpu_seconds, start_board, start_xvfb, write_figures

SCREEN = "1366x768"
BENCH = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                                      "benches", "banco-completo.json"))
# The tab and the key that shows it; None: headless.
CASES = [("headless", None), ("Placa", "alt+p"), ("Cronograma", "alt+o"), ("Banco", "alt+n")]
PPI_PORTB, PPI_CONTROL = 1, 5
IDLE_SETTLE = 12.0  # seconds


def libppi(build):
    library = ctypes.CDLL(os.path.join(build, "lib", "libppi.so.1"))
    library.ppi_open.restype = ctypes.c_void_p
    library.ppi_open.argtypes = [ctypes.c_char_p]
    library.ppi_close.argtypes = [ctypes.c_void_p]
    library.ppi_write.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    library.ppi_error.restype = ctypes.c_char_p
    library.ppi_error.argtypes = [ctypes.c_void_p]
    return library


def wakeups(pid):
    """Context switches of all the process's threads so far: each is a wake-up or a preemption."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as status:
            for line in status:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


def show_tab(board, display, key):
    """Shows a tab of the board's window by its key, with the window focused as a click would."""
    env = dict(os.environ, DISPLAY=display)
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(board.pid)], env=env,
                           capture_output=True, text=True, timeout=20).stdout.split()
    if not found:
        raise RuntimeError("the board's window did not show")
    subprocess.run(["xdotool", "windowfocus", "--sync", found[0], "key", "--clearmodifiers", key], env=env,
                   check=True, timeout=20)


def started(binary, work, display, key):
    board, path = start_board(binary, work, key is not None, display, BENCH)
    if key:
        show_tab(board, display, key)
    time.sleep(1.0)  # shown, painted and settled
    return board, path


def stopped(board):
    board.terminate()
    board.wait(timeout=10)


def classroom_run(library, binary, work, display, xvfb, key, seconds):
    board, path = started(binary, work, display, key)
    handle = library.ppi_open(b"board:" + path.encode())
    try:
        if library.ppi_write(handle, PPI_CONTROL, 0x80) != 0:
            raise RuntimeError(library.ppi_error(handle).decode())
        before = cpu_seconds(board.pid) + cpu_seconds(xvfb.pid)
        began = time.monotonic()
        cycles = 0
        while time.monotonic() - began < seconds:
            if library.ppi_write(handle, PPI_PORTB, cycles % 256) != 0:
                raise RuntimeError(library.ppi_error(handle).decode())
            cycles += 1
        elapsed = time.monotonic() - began
        cpu = cpu_seconds(board.pid) + cpu_seconds(xvfb.pid) - before
        return {"cycles": cycles, "cycle_ms": round(elapsed / cycles * 1000, 2),
                "cpu_percent": round(cpu / elapsed * 100, 2)}
    finally:
        library.ppi_close(handle)
        stopped(board)


def idle_run(binary, work, display, key, seconds):
    board, _ = started(binary, work, display, key)
    try:
        # Past what the start itself changes with time (the bench's views settle by then).
        time.sleep(IDLE_SETTLE)
        before = wakeups(board.pid)
        time.sleep(seconds)
        return round((wakeups(board.pid) - before) / seconds, 2)
    finally:
        stopped(board)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--idle", type=float, default=5)
    parser.add_argument("--out")
    options = parser.parse_args()
    binary = board_binary(options.build)
    library = libppi(options.build)
    if not shutil.which("xdotool"):
        raise SystemExit("falta xdotool (scripts/deps.sh test)")

    work = tempfile.mkdtemp(prefix="ppi-classroom-")  # mode 0700
    xvfb, display = start_xvfb(work, SCREEN)
    if not xvfb:
        raise SystemExit("falta Xvfb")
    samples = {name: [] for name, _ in CASES}
    idle = {}
    try:
        for round_number in range(options.rounds):
            # Each round starts at another case, so none always runs first.
            shift = round_number % len(CASES)
            for name, key in CASES[shift:] + CASES[:shift]:
                samples[name].append(classroom_run(library, binary, work, display, xvfb, key, options.seconds))
        for name, key in CASES:
            idle[name] = idle_run(binary, work, display, key, options.idle)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)

    cpu = {name: statistics.median(run["cpu_percent"] for run in runs) for name, runs in samples.items()}
    summary = {
        "screen": SCREEN,
        "bench": os.path.basename(BENCH),
        "client": "libppi ppi_write, hold 50 ms",
        "rounds": options.rounds,
        "seconds": options.seconds,
        "cpu_percent_board_and_x_server": cpu,
        "window_over_headless": {name: round(cpu[name] / cpu["headless"], 2) if cpu["headless"] else None
                                 for name in cpu if name != "headless"},
        "runs": samples,
        "idle_wakeups_per_second": idle,
        "loadavg": open("/proc/loadavg").read().split()[:3],
        "nproc": os.cpu_count(),
    }
    write_figures(summary, options.out)


if __name__ == "__main__":
    main()
