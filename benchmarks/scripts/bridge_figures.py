#!/usr/bin/env python3
"""The USB bridge's firmware figures, through simavr (ppi-avr-bridge):

- a write cycle in round trips of the serial line, at hold 0 (goal: at most 3) and with a
  hold (4): ppi-write runs of 1 and of 1 + N cycles, the difference over N;
- the firmware's time from reading an OUT's last byte to its pins set, in AVR cycles, its
  largest and its mean over every OUT that moved a pin (goal: under 10 us, 160 cycles at
  16 MHz);
- the firmware's flash and RAM (avr-size).

Usage: bridge_figures.py BUILD_DIR [--cycles N]. Prints one "name: value" line each.
"""
import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile


def harness_run(build, cycles, hold):
    """The harness's figures for one ppi-write run of `cycles` write cycles."""
    with tempfile.TemporaryDirectory() as folder:
        stats = os.path.join(folder, "stats")
        harness = subprocess.Popen(
            [os.path.join(build, "tests", "bridge", "ppi-avr-bridge"), "--hex",
             os.path.join(build, "firmware", "control-ppi-bridge.hex"), "--socket", os.path.join(folder, "b.sock"),
             "--stats", stats], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        try:
            ready, _, _ = select.select([harness.stdout], [], [], 20)
            line = harness.stdout.readline().decode() if ready else ""
            if not line.startswith("pty "):
                raise RuntimeError(f"ppi-avr-bridge did not start: {line!r}")
            args = ["--hold", str(hold)] + ["PORTB", "0x55"] * cycles
            subprocess.run([os.path.join(build, "tools", "ppi-write", "ppi-write")] + args, check=True,
                           env=dict(os.environ, PPI_PORT="serial:" + line.split()[1]), timeout=60)
        finally:
            harness.send_signal(signal.SIGTERM)
            harness.wait(10)
        with open(stats) as f:
            return {name: int(value) for name, value in (entry.split() for entry in f)}


def sizes(build):
    avr_size = shutil.which("avr-size")
    if not avr_size:
        return {}
    out = subprocess.run([avr_size, "--format=avr", "--mcu=atmega328p",
                          os.path.join(build, "firmware", "control-ppi-bridge.elf")],
                         capture_output=True, text=True, check=True).stdout
    found = {}
    for name, key in (("Program", "flash_bytes"), ("Data", "ram_bytes")):
        m = re.search(rf"{name}:\s+(\d+) bytes", out)
        if m:
            found[key] = int(m.group(1))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--cycles", type=int, default=50)
    options = parser.parse_args()
    for hold in (0, 1):
        one = harness_run(options.build, 1, hold)
        many = harness_run(options.build, 1 + options.cycles, hold)
        per_cycle = (many["bursts"] - one["bursts"]) / options.cycles
        print(f"round_trips_per_cycle_hold_{hold}ms: {per_cycle:.2f}")
        if hold == 0:
            mean = many["out_latency_sum"] / max(1, many["out_latencies"])
            print(f"out_to_pins_cycles_max: {many['out_latency_max']}"
                  f" ({many['out_latency_max'] / 16:.1f} us at 16 MHz)")
            print(f"out_to_pins_cycles_mean: {mean:.1f} ({mean / 16:.1f} us)")
    for name, value in sizes(options.build).items():
        print(f"firmware_{name}: {value}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
