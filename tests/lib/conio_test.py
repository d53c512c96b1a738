"""<ppi/conio.h> in a program on a terminal of the test's own (a pseudo-terminal), and with
its input from a file. Usage: conio_test.py PROGRAM [PROGRAM...] (the same program built in
each C standard)."""

import os
import pty
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

PROGRAMS = sys.argv[1:]
TIMEOUT = 10


class Terminal:
    """A program on a pseudo-terminal: what it wrote, and keys typed as a person types them."""

    def __init__(self, program):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execv(program, [program])
            finally:
                os._exit(127)
        self.output = b""

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)

    def read_until(self, text):
        deadline = time.monotonic() + TIMEOUT
        while text.encode() not in self.output:
            if time.monotonic() > deadline:
                raise AssertionError("%r never came; the program wrote %r" % (text, self.output))
            try:
                chunk = os.read(self.fd, 1024)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError("the program ended before %r: %r" % (text, self.output))
            self.output += chunk
        return self.output.decode()

    def wait_for_keys_mode(self):
        """Until the program has turned the terminal's line editing off, as getch does."""
        deadline = time.monotonic() + TIMEOUT
        while termios.tcgetattr(self.fd)[3] & termios.ICANON:
            if time.monotonic() > deadline:
                raise AssertionError("the terminal never left line mode: %r" % self.output)
            time.sleep(0.005)

    def type(self, keys):
        os.write(self.fd, keys.encode())


class OnATerminal(unittest.TestCase):
    def test_keys_come_one_at_a_time_shown_only_by_getche_and_the_terminal_is_put_back(self):
        for program in PROGRAMS:
            with self.subTest(program=os.path.basename(program)):
                terminal = Terminal(program)
                self.addCleanup(terminal.close)
                terminal.read_until("kbhit=0\r\n")
                terminal.wait_for_keys_mode()
                terminal.type("a")
                said = terminal.read_until("getch=97\r\n")
                self.assertNotIn("a", said.split("kbhit=0\r\n", 1)[1].replace("getch=97", ""),
                                 "getch shows no key")
                terminal.wait_for_keys_mode()
                terminal.type("b")
                said = terminal.read_until("getche=98\r\n")
                self.assertIn("bgetche=98", said, "getche shows its key")
                terminal.read_until("espera=1\r\n")
                terminal.type("c")  # no Enter: kbhit sees it and leaves it for getch
                said = terminal.read_until("igual=")
                said = terminal.read_until("\r\n")
                self.assertIn("kbhit=1\r\n", said)
                self.assertIn("getch=99\r\n", said)
                self.assertTrue(said.endswith("igual=1\r\n"), said)


class FromAFile(unittest.TestCase):
    def test_each_byte_then_eof(self):
        with tempfile.TemporaryFile() as keys:
            keys.write(b"xy")
            for program in PROGRAMS:
                with self.subTest(program=os.path.basename(program)):
                    keys.seek(0)
                    run = subprocess.run([program], stdin=keys, capture_output=True, timeout=TIMEOUT)
                    self.assertEqual(run.stdout.decode().split(),
                                     ["kbhit=1", "getch=120", "getche=121", "espera=1", "kbhit=1",
                                      "getch=-1"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
