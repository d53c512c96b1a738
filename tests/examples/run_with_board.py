#!/usr/bin/env python3
"""Runs one program against a headless ppi-board of its own and passes on its exit status.

Usage: run_with_board.py BOARD_PROGRAM COMMAND [ARGUMENT...]
The program finds the board through PPI_PORT; its output is shown as it ran.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python", "tests"))
from headless_board import HeadlessBoard  # noqa: E402


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with HeadlessBoard(program=sys.argv[1]) as board:
        environment = dict(os.environ, PPI_PORT=board.port)
        return subprocess.run(sys.argv[2:], env=environment, stdin=subprocess.DEVNULL).returncode


if __name__ == "__main__":
    sys.exit(main())
