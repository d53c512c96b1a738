#!/usr/bin/env python3
"""The README's troubleshooting tables against what the programs can print.

1. Every reason the port backends can give (a Spanish string literal that starts in lower
   case in bus/ and wire/) has a row in the README's "Solución de problemas".
2. Every row names text the code still gives: each fixed part of its first cell (cut at the
   placeholders RUTA, N, X, DIRECTORIO, OPERACIÓN, …, numbers, PPI_PORT=VALUE and at quotes,
   brackets and " / ") is found in the sources of the programs. Text in square brackets is
   the README's own comment and is not looked for.
Usage: troubleshooting_test.py SOURCE_DIR
"""
import glob
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
english = {"the", "in", "is", "before", "we", "up", "too", "many", "clients", "wrong", "user"}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def without_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def normal(text):
    return " ".join(text.replace('\\"', '"').replace("`", "").split())


readme = read(os.path.join(root, "README.md"))
start = readme.index("## Solución de problemas")
end = readme.find("\n## ", start + 1)
section = readme[start:end if end >= 0 else len(readme)]
rows = [line for line in section.splitlines() if line.startswith("|") and not re.match(r"\|\s*-", line)]
table_text = normal(section)

failures = []

# 1. Code to README.
backends = sorted(glob.glob(os.path.join(root, "bus", "*.cpp")) + glob.glob(os.path.join(root, "wire", "*.cpp")))
for path in backends:
    for match in literal.finditer(without_comments(read(path))):
        text = match.group(1)
        if not re.match(r"[a-záéíóúñ]", text) or len(text.split()) < 2:
            continue
        if text.rstrip().endswith("."):
            continue  # the rest of a fix, which starts in upper case
        if english & set(re.findall(r"[a-zA-Z]+", text)):
            continue  # protocol words and assertions, not shown to users
        stem = normal(re.split(r'\\"|\(|: ?$', text)[0]).rstrip(" :(")
        if len(stem) >= 6 and stem not in table_text:
            failures.append(f"{os.path.relpath(path, root)}: reason missing from README: \"{stem}\"")

# 2. README to code.
def program_text(path):
    """The source with adjacent string literals joined, as the compiler joins them."""
    text = without_comments(read(path))
    return re.sub(r'"\s*\n\s*"', "", text)


sources = " ".join(
    normal(program_text(p))
    for pattern in ("bus/*", "wire/*", "files/*", "qt/*", "board/*/*", "board/*/*/*", "tools/*/*", "panel/*")
    for p in glob.glob(os.path.join(root, pattern))
    if p.endswith((".cpp", ".h")))
# What the programs fill in at run time, and the README's own words around it.
placeholder = re.compile(r"RUTA|DIRECTORIO|ARCHIVO|MOTIVO|NOMBRE|NNNN|OPERACIÓN|…|\bN\b|\bX\b|\d+ (?:s|bytes)\b|\"|\(|\)|`|/ | /|"
                         r"PPI_PORT=\S*|^ppi-(?:write|board|panel): ")
for line in rows:
    cells = [c.strip() for c in line.strip("|").split("|")]
    first = cells[0]
    if first in ("motivo", "mensaje", "Puerto / motivo") or not first:
        continue
    for part in placeholder.split(re.sub(r"\[[^\]]*\]", " ", first.replace("`", ""))):
        fragment = re.sub(r"^ppi-(write|board|panel): ", "", normal(part).strip(" .:;,"))
        if len(fragment.split()) < 2:
            continue
        if fragment not in sources:
            failures.append(f"README row names what the code no longer says: \"{fragment}\" in: {first}")

for failure in failures:
    print(failure)
print(f"{len(failures)} problems" if failures else "README and code agree")
sys.exit(1 if failures else 0)
