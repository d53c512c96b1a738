"""A headless ppi-board on a socket of its own, for the module's tests and the examples.

PPI_BOARD_PROGRAM names the board program. The board is greeted (PPI-BOARD 1) before
start() returns, and stop() ends it with SIGTERM (SIGKILL after 5 s).
"""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

GREETING = b"PPI-BOARD 1\n"


class HeadlessBoard:
    def __init__(self, program=None, arguments=(), socket_path=None):
        self.program = program or os.environ["PPI_BOARD_PROGRAM"]
        self.arguments = list(arguments)
        self.folder = None
        self.socket_path = socket_path
        self.process = None

    @property
    def port(self):
        return "board:" + self.socket_path

    def start(self, timeout=10.0):
        self.folder = tempfile.mkdtemp(prefix="ppi-board-test-")
        os.chmod(self.folder, 0o700)
        if self.socket_path is None:
            self.socket_path = os.path.join(self.folder, "board.sock")
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.folder)
        self.process = subprocess.Popen(
            [self.program, "--headless", "--socket", self.socket_path] + self.arguments,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            env=environment)
        deadline = time.monotonic() + timeout
        while not self._greets():
            if self.process.poll() is not None:
                output = self.process.stdout.read().decode("utf-8", "replace")
                self.stop()
                raise RuntimeError("ppi-board ended (%s): %s" % (self.process.returncode, output))
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("ppi-board did not listen within %s s" % timeout)
            time.sleep(0.02)
        return self

    def _greets(self):
        if not os.path.exists(self.socket_path):
            return False
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
            client.settimeout(2.0)
            try:
                client.connect(self.socket_path)
                return client.recv(len(GREETING)) == GREETING
            except OSError:
                return False

    def request(self, line):
        """One request on a connection of its own: the board's answer line, without its newline."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
            client.settimeout(2.0)
            client.connect(self.socket_path)
            reader = client.makefile("rb")
            if reader.readline() != GREETING:
                raise RuntimeError("not a board's greeting")
            client.sendall(line.encode("utf-8") + b"\n")
            return reader.readline().decode("utf-8").rstrip("\n")

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5.0)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process is not None and self.process.stdout:
            self.process.stdout.close()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exception):
        self.stop()
        return False
