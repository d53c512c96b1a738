#!/usr/bin/env python3
"""ppi-grade over a class of N copies of the traffic light's right submission (with --ejemplo: the
worked example's six submissions, right and wrong, in turn): each graded alone (--jobs 1, one run
per submission, timed from spawn to exit), then all of them with --jobs J.
Goal: the run with --jobs J takes at most 1.3 x (the serial time / J + the longest alone).

Usage: benchmarks/scripts/grade-run.py [--ejemplo] BUILD_DIR [N] [J] [OUT_TXT]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

example = "--ejemplo" in sys.argv[1:]
if example:
    sys.argv.remove("--ejemplo")
build = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 30
jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 8
out = sys.argv[4] if len(sys.argv) > 4 else None
source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
grade = os.path.join(build, "tools", "ppi-grade", "ppi-grade")
if not os.access(grade, os.X_OK):
    sys.exit(f"falta {grade}; compile primero")
bench = os.path.join(source, "data", "benches", "semaforo.json")
checks = os.path.join(source, "data", "grading", "semaforo-comprobaciones.txt")
right = os.path.join(source, "data", "grading", "entregas", "bien.txt")
worked = sorted(os.path.join(source, "data", "grading", "entregas", name)
                for name in os.listdir(os.path.join(source, "data", "grading", "entregas")))


def timed(arguments, tmp):
    start = time.monotonic()
    done = subprocess.run([grade, "--bench", bench, "--checks", checks] + arguments,
                          env=dict(os.environ, TMPDIR=tmp), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0 or (not example and "todo correcto" not in done.stdout):
        sys.exit(f"ppi-grade salió con {done.returncode}:\n{done.stdout}{done.stderr}")
    return seconds, done.stdout


with tempfile.TemporaryDirectory(prefix="ppi-grade-run-") as work:
    tmp = os.path.join(work, "tmp")
    os.mkdir(tmp)
    submissions = []
    for i in range(count):
        model = worked[i % len(worked)] if example else right
        path = os.path.join(work, f"entrega-{i + 1:02d}-{os.path.basename(model)}")
        (shutil.copytree if os.path.isdir(model) else shutil.copy)(model, path)
        submissions.append(path)
    alone = [timed(["--jobs", "1", path], tmp)[0] for path in submissions]
    together, said = timed(["--jobs", str(jobs)] + submissions, tmp)
    right_marks = said.count("12/12  todo correcto")
    expected_right = sum(1 for path in submissions if path.endswith("bien.txt")) if example else count

serial = sum(alone)
longest = max(alone)
limit = 1.3 * (serial / jobs + longest)
lines = [
    f"submissions: {count}{' of the worked example' if example else ''}, jobs: {jobs}, "
    f"graded right: {right_marks}/{expected_right}",
    f"alone: serial {serial:.2f} s, median {sorted(alone)[count // 2]:.2f} s, longest {longest:.2f} s",
    f"--jobs {jobs}: {together:.2f} s = {together / (serial / jobs + longest):.2f} x (serial / {jobs} + longest); "
    f"goal <= 1.3 x = {limit:.2f} s: " + ("met" if together <= limit and right_marks == expected_right else "MISSED"),
]
text = "\n".join(lines) + "\n"
sys.stdout.write(text)
if out:
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)
