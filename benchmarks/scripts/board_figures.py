"""What the benchmark scripts that drive a ppi-board process share: its binary, its CPU time
from /proc, a connection to it, and the figures written out."""

import json
import os
import shutil
import socket
import subprocess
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


def start_xvfb(work, size="1280x1024"):
    """An Xvfb of that size on a free display: (server, ":N"), or (None, None) without Xvfb."""
    if not shutil.which("Xvfb"):
        return None, None
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24",
                               "-nolisten", "tcp"], pass_fds=[write_end],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = os.read(read_end, 64).decode().strip()
    os.close(read_end)
    return server, ":" + display


def start_board(binary, work, windowed, display=None, bench=None):
    """A ppi-board on WORK/board.sock, listening: (process, socket path). With its window on
    DISPLAY when given, else on Qt's offscreen platform; --headless when not windowed."""
    path = os.path.join(work, "board.sock")
    env = dict(os.environ, XDG_RUNTIME_DIR=work)
    env.pop("PPI_PORT", None)
    arguments = [binary, "--socket", path]
    if bench:
        arguments += ["--bench", bench]
    if windowed:
        if display:
            env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb")
        else:
            env.update(QT_QPA_PLATFORM="offscreen")
    else:
        arguments.append("--headless")
    board = subprocess.Popen(arguments, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    said = board.stderr.readline().decode()
    if "escuchando" not in said:
        board.kill()
        board.wait()
        raise RuntimeError("ppi-board did not start: " + said)
    return board, path


def write_figures(figures, out):
    """Prints the figures as JSON, and writes them to out too when it is given."""
    text = json.dumps(figures, indent=2)
    print(text)
    if out:
        with open(out, "w") as file:
            file.write(text + "\n")
