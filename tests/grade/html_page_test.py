#!/usr/bin/env python3
"""ppi-grade's HTML page in a real browser: the worked example graded with --html, the page
opened in headless Chromium at 1366x768 and photographed, and the table, the pass-rate bars and
the histogram found drawn in the picture; the page names no outside file, script or font."""

import argparse
import os
import subprocess
import sys
import tempfile

from PIL import Image

HEADER = (0xDD, 0xE4, 0xEE)  # the tables' header cells
BAR = (0x2B, 0x6C, 0xB0)     # a check line's pass rate
COLUMN = (0x2F, 0x85, 0x5A)  # the histogram's columns


def fail(message):
    print("html_page_test: " + message, file=sys.stderr)
    sys.exit(1)


def grade(args, folder):
    page = os.path.join(folder, "notas.html")
    entregas = os.path.join(args.grading, "entregas")
    command = [args.grade, "--bench", os.path.join(args.benches, "semaforo.json"),
               "--checks", os.path.join(args.grading, "semaforo-comprobaciones.txt"),
               "--jobs", "6", "--html", page] + sorted(
                   os.path.join(entregas, name) for name in os.listdir(entregas))
    environment = dict(os.environ, TMPDIR=folder)
    run = subprocess.run(command, capture_output=True, text=True, env=environment, timeout=120)
    if run.returncode != 0:
        fail("ppi-grade ended with %d: %s%s" % (run.returncode, run.stdout, run.stderr))
    return page


def photograph(args, page, folder, height):
    shot = os.path.join(folder, "pagina-%d.png" % height)
    command = [args.chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
               "--user-data-dir=" + os.path.join(folder, "perfil"), "--window-size=1366,%d" % height,
               "--screenshot=" + shot, "file://" + page]
    # The browser must end whatever happens: run() kills it at the timeout.
    run = subprocess.run(command, capture_output=True, text=True, timeout=90)
    if run.returncode != 0 or not os.path.exists(shot):
        fail("chromium made no screenshot: %s" % run.stderr[-2000:])
    return Image.open(shot).convert("RGB")


def pixels_of(image, colour):
    """The rows of the picture holding that colour, each with how many of its pixels do."""
    width, height = image.size
    data = image.load()
    rows = {}
    for y in range(height):
        count = sum(1 for x in range(width) if data[x, y] == colour)
        if count:
            rows[y] = count
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--grade", required=True)
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--benches", required=True)
    parser.add_argument("--grading", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        page = grade(args, folder)
        with open(page, encoding="utf-8") as text:
            html = text.read()
        for outside in ("<script", "<link", "src=", "url(", "http:", "https:", "@import", "@font-face"):
            if outside in html:
                fail("the page reaches outside itself: " + outside)

        # What a teacher sees first, on a 1366x768 screen: the table of marks, the bars.
        screen = photograph(args, page, folder, 768)
        header = pixels_of(screen, HEADER)
        if sum(header.values()) < 5000:
            fail("no table header drawn at 1366x768")
        bars = pixels_of(screen, BAR)
        lengths = set(bars.values())
        # The worked example's lines pass 1, 2, 4 or 5 times in 6: bars of four lengths.
        if len(lengths) < 3 or max(lengths) > 300:
            fail("the pass-rate bars are not drawn to their rates: lengths %s" % sorted(lengths))

        # The whole page: the histogram under them, and nothing wider than the screen.
        whole = photograph(args, page, folder, 2400)
        columns = pixels_of(whole, COLUMN)
        if sum(columns.values()) < 2000:
            fail("no histogram drawn")
        width, height = whole.size
        data = whole.load()
        for x in range(width - 8, width):
            if any(data[x, y] != (255, 255, 255) for y in range(0, height, 4)):
                fail("the page is wider than a 1366-pixel screen")
    print("html_page_test: table, bars and histogram drawn")


if __name__ == "__main__":
    main()
