#!/usr/bin/env python3
"""Draws the USB bridge's wiring figure (an SVG) from the firmware's pin map.

The table in firmware/pin_map.h says which Arduino pin carries which line of the PC's port;
the figure shows each of those pins going to the trainer's DB-25 pin and, for a board wired
directly, to the 8255's pin, with the series resistors on D0-D7 and the pull-ups on /WR and
/RD. Usage: wiring-figure.py SOURCE_DIR [--check]
Writes docs/arduino-wiring.svg; with --check, only says whether that file is the table's.
"""
import os
import re
import sys

ENTRY = re.compile(r'X\((\w+),\s*(PPI_\w+),\s*(\d),\s*(\d),\s*(\d+),\s*"([^"]*)",\s*"([^"]*)",\s*([BCD]),\s*(\d)\)')
ROW = 34
TOP = 96
NAMES = {"nStrobe": "/STROBE", "nAutoFd": "/AUTOFD", "nInit": "/INIT", "nSelectIn": "/SELECTIN",
         "nError": "/ERROR", "Select": "SELECT", "PaperOut": "PAPER OUT", "nAck": "/ACK", "Busy": "BUSY"}


def pin_map(root):
    with open(os.path.join(root, "firmware", "pin_map.h"), encoding="utf-8") as f:
        text = f.read()
    lines = []
    for m in ENTRY.finditer(text):
        name, reg, bit, inverted, db25, chip, arduino, port, avrbit = m.groups()
        lines.append({"name": NAMES.get(name, name), "reg": reg, "db25": int(db25), "chip": chip,
                      "arduino": arduino, "avr": f"P{port}{avrbit}"})
    return lines


def text(x, y, s, anchor="start", size=13, weight="normal"):
    return (f'<text x="{x}" y="{y}" font-family="DejaVu Sans, sans-serif" font-size="{size}" '
            f'text-anchor="{anchor}" font-weight="{weight}">{s}</text>')


def resistor_h(x, y, label):
    """A resistor across the wire at (x, y), 40 px long, with its value above."""
    return (f'<rect x="{x}" y="{y - 6}" width="40" height="12" fill="white" stroke="black" stroke-width="1.5"/>'
            + text(x + 20, y - 9, label, "middle", 10))


def pull_up(x, y):
    """10 kOhm from the wire at (x, y) up to +5 V, inside its own row."""
    return (f'<line x1="{x}" y1="{y}" x2="{x}" y2="{y - 24}" stroke="black" stroke-width="1.5"/>'
            f'<line x1="{x - 6}" y1="{y - 24}" x2="{x + 6}" y2="{y - 24}" stroke="black" stroke-width="1.5"/>'
            f'<rect x="{x - 4}" y="{y - 21}" width="8" height="14" fill="white" stroke="black" stroke-width="1.5"/>'
            + text(x - 8, y - 10, "10 kΩ", "end", 10) + text(x + 9, y - 18, "+5 V", size=10)
            + f'<circle cx="{x}" cy="{y}" r="2.5" fill="black"/>')


def figure(lines):
    height = TOP + ROW * (len(lines) + 1) + 40
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="820" height="{height}" viewBox="0 0 820 {height}">',
           '<rect width="100%" height="100%" fill="white"/>',
           text(410, 26, "Arduino Uno o Nano como puerto paralelo: conexiones", "middle", 16, "bold"),
           text(410, 46, "(la misma tabla que firmware/pin_map.h)", "middle", 11),
           text(70, TOP - 24, "Arduino", "middle", 13, "bold"),
           text(300, TOP - 24, "línea del puerto", "middle", 13, "bold"),
           text(590, TOP - 24, "DB-25 del entrenador", "middle", 13, "bold"),
           text(730, TOP - 24, "8255 directo", "middle", 13, "bold")]
    out.append(f'<rect x="20" y="{TOP - 16}" width="100" height="{ROW * (len(lines) + 1)}" rx="6" '
               'fill="#e8f1fb" stroke="#1f5fa8" stroke-width="2"/>')
    for i, line in enumerate(lines + [{"name": "GND", "reg": "", "db25": "18-25", "chip": "GND (7)",
                                        "arduino": "GND", "avr": ""}]):
        y = TOP + ROW * i
        out.append(text(36, y + 4, line["arduino"], weight="bold") + text(112, y + 4, line["avr"], "end", 10))
        out.append(f'<line x1="120" y1="{y}" x2="680" y2="{y}" stroke="black" stroke-width="1.5"/>')
        out.append(f'<rect x="218" y="{y - 9}" width="164" height="18" fill="white" stroke="none"/>')
        out.append(text(300, y + 4, line["name"], "middle"))
        if line["reg"] == "PPI_DATA":
            out.append(resistor_h(420, y, "330 Ω"))
        if line["name"] in ("/STROBE", "/AUTOFD"):
            out.append(pull_up(500, y))
        out.append(f'<circle cx="590" cy="{y}" r="3" fill="black"/>' + text(598, y - 4, f'pin {line["db25"]}', size=11))
        chip = line["chip"] or "—"
        out.append(text(700, y + 4, chip, size=12))
    y = TOP + ROW * (len(lines) + 1)
    out.append(text(20, y + 4, "D0 a D7: 220-470 Ω en serie. /WR y /RD: 10 kΩ a +5 V (los pines flotan durante el "
                    "reset y el cargador de arranque).", size=11))
    out.append(text(20, y + 22, "8255 directo: /CS (6) a GND; RESET (35) el del entrenador. Las líneas de estado sólo "
                    "van al DB-25.", size=11))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    root = sys.argv[1]
    lines = pin_map(root)
    if len(lines) != 17:
        print(f"firmware/pin_map.h: {len(lines)} lines read, 17 expected")
        return 1
    svg = figure(lines)
    path = os.path.join(root, "docs", "arduino-wiring.svg")
    if len(sys.argv) > 2 and sys.argv[2] == "--check":
        with open(path, encoding="utf-8") as f:
            if f.read() != svg:
                print(f"{path} is not drawn from firmware/pin_map.h: run scripts/wiring-figure.py")
                return 1
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(svg)
    return 0


if __name__ == "__main__":
    sys.exit(main())
