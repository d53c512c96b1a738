"""Una vuelta de un motor paso a paso en medios pasos (banco motor).

Motor unipolar de 96 medios pasos por vuelta, con sus bobinas A B C D en PC4-PC7 a través
de un ULN2003 (un 1 da corriente a la bobina). Las 8 posiciones de medio paso son A, AB,
B, BC, C, CD, D, DA. Cada escritura dura 2 ms: 500 medios pasos por segundo, una velocidad
que un motor pequeño sigue.

Ejecutar con una placa virtual en marcha: python3 motor.py
Comprueba con show() que el eje dio una vuelta entera (96 medios pasos, 0 grados):
termina con 0 si es así, 3 si no y 1 si falla el puerto.
"""

import os
import sys

import ppi

BENCHES = os.environ.get("PPI_BENCH_DIR") or "/usr/share/control-ppi/benches"
HALF_STEPS = [0x10, 0x30, 0x20, 0x60, 0x40, 0xC0, 0x80, 0x90]


def check(p, want):
    text = p.show("motor")
    print(text)
    if text != want:
        print("motor: se esperaba", want, file=sys.stderr)
        return False
    return True


def main():
    with ppi.Ppi() as p:
        p.load(os.path.join(BENCHES, "motor.json"))
        p.reset()
        p.hold = 0.002
        p.write("CONTROL", 0x80)             # modo 0: A, B y C como salidas
        p.write("PORTC", HALF_STEPS[0])      # A: la posición de partida
        ok = check(p, "motor 0 0.0")
        if ok:
            for step in range(1, 97):
                p.write("PORTC", HALF_STEPS[step % 8])
            ok = check(p, "motor 96 0.0")
        p.write("PORTC", 0x00)               # sin corriente: el eje queda donde está
    return 0 if ok else 3


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ppi.PortError, ValueError) as error:  # a port that fails, a bench that does not load
        print("motor:", error, file=sys.stderr)
        sys.exit(1)
