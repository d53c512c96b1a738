#!/usr/bin/env python3
"""Runs the shipped exercises, the Python module and Windows lab code through the USB bridge's
firmware on the emulated ATmega328P (ppi-avr-bridge), its pins joined to a virtual board.

An exercise's cycles (register writes, lee, espera) go to the bridge, PPI_PORT=serial:DEVICE;
its bench lines (banco, reinicia, comprueba, muestra, pon, pulsa) to the same board's socket,
as a teacher's board beside the real one would take them. Exit 0 when every check passed.

Usage: over_bridge.py HARNESS HEX PPI_WRITE exercise FILE.txt
       over_bridge.py HARNESS HEX PPI_WRITE python
       over_bridge.py HARNESS HEX PPI_WRITE lab LAB_OUT32
"""
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile

BOARD_WORDS = {"banco", "reinicia", "comprueba", "muestra", "pon", "pulsa"}


class Bridge:
    def __init__(self, harness, hex_file, folder):
        self.socket = os.path.join(folder, "board.sock")
        self.process = subprocess.Popen([harness, "--hex", hex_file, "--socket", self.socket],
                                        stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        ready, _, _ = select.select([self.process.stdout], [], [], 20)
        line = self.process.stdout.readline().decode() if ready else ""
        if not line.startswith("pty "):
            self.close()
            raise RuntimeError(f"ppi-avr-bridge did not start: {line!r}")
        self.device = line.split()[1]

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def ask(self, request):
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(5)
            s.connect(self.socket)
            reader = s.makefile("rb")
            reader.readline()  # the greeting
            s.sendall(request.encode() + b"\n")
            return reader.readline().decode().strip()


def groups(exercise):
    """The exercise's lines in runs for one port: (True for the board, lines)."""
    folder = os.path.dirname(os.path.abspath(exercise))
    runs = []
    with open(exercise, encoding="utf-8-sig") as f:
        for line in f:
            words = re.sub(r"#.*", "", line).split()
            if not words:
                continue
            board = words[0].lower() in BOARD_WORDS
            if words[0].lower() == "banco":  # the bench beside the exercise, wherever the run is
                line = f"banco {os.path.join(folder, words[1])}\n"
            if runs and runs[-1][0] == board:
                runs[-1][1].append(line)
            else:
                runs.append((board, [line]))
    return runs


def run_exercise(bridge, ppi_write, exercise, folder):
    for number, (board, lines) in enumerate(groups(exercise)):
        script = os.path.join(folder, f"run{number}.txt")
        with open(script, "w", encoding="utf-8") as f:
            f.writelines(lines)
        port = f"board:{bridge.socket}" if board else f"serial:{bridge.device}"
        result = subprocess.run([ppi_write, "-f", script], env=dict(os.environ, PPI_PORT=port),
                                capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            print(f"{os.path.basename(exercise)}: {port} failed ({result.returncode}) on:\n{''.join(lines)}"
                  f"{result.stdout}{result.stderr}")
            return 1
    return 0


def run_python(bridge):
    import ppi
    with ppi.Ppi(f"serial:{bridge.device}") as p:
        p.hold = 0.002
        p.write("CONTROL", 0x82)  # A out, B in, C out
        p.write("PORTA", 0x3C)
        got = p.read("PORTB")
    state = bridge.ask("STATE")
    if got != 0xFF or state != "OK 0x82 0x3C 0x00 0x00":
        print(f"read {got:#x}, STATE {state!r}")
        return 1
    return 0


def run_lab(bridge, lab):
    result = subprocess.run([lab], env=dict(os.environ, PPI_PORT=f"serial:{bridge.device}"),
                            capture_output=True, text=True, timeout=60)
    state = bridge.ask("STATE")
    if result.returncode != 0 or state != "OK 0x80 0x00 0x55 0x00":
        print(f"exit {result.returncode}, STATE {state!r}\n{result.stdout}{result.stderr}")
        return 1
    return 0


def main():
    harness, hex_file, ppi_write, mode = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as folder:
        bridge = Bridge(harness, hex_file, folder)
        try:
            if mode == "exercise":
                return run_exercise(bridge, ppi_write, sys.argv[5], folder)
            if mode == "python":
                return run_python(bridge)
            return run_lab(bridge, sys.argv[5])
        finally:
            bridge.close()


if __name__ == "__main__":
    sys.exit(main())
