"""What the benchmark scripts that drive a ppi-board process share: its binary, its CPU time
from /proc, a connection to it, and the figures written out."""

import json
import os
import socket
import sys

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def board_binary(build):
    """The ppi-board of a build directory; exits when it has not been built."""
    binary = os.path.join(build, "board", "app", "ppi-board")
    if not os.access(binary, os.X_OK):
        sys.exit(f"falta {binary}; compile primero")
    return binary


def cpu_seconds(pid, task=None):
    """User and system time of a process, or of one of its threads, in seconds."""
    where = f"/proc/{pid}/task/{task}/stat" if task else f"/proc/{pid}/stat"
    with open(where) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


class BoardLine:
    """One connection to the board, its greeting checked; each request awaits its answer."""

    def __init__(self, path):
        self.conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.conn.connect(path)
        self.buffer = b""
        greeting = self.read()
        assert greeting == b"PPI-BOARD 1", greeting

    def read(self):
        while b"\n" not in self.buffer:
            chunk = self.conn.recv(4096)
            if not chunk:
                raise ConnectionError("board closed the connection")
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line

    def ask(self, request):
        self.conn.sendall(request)
        return self.read()

    def close(self):
        self.conn.close()


def write_figures(figures, out):
    """Prints the figures as JSON, and writes them to out too when it is given."""
    text = json.dumps(figures, indent=2)
    print(text)
    if out:
        with open(out, "w") as file:
            file.write(text + "\n")
