"""Un teclado de 4x4 leído por barrido, y la tecla en un display de 7 segmentos (banco
teclado).

Las filas del teclado están en PC4-PC7 (fila 0 en PC4) y las pone el 8255; las columnas, en
PC0-PC3 (columna 0 en PC0), las lee, con resistencias a 1. Una tecla pulsada une su fila con
su columna:

             PC0 PC1 PC2 PC3
  fila 0 PC4   1   2   3   A
  fila 1 PC5   4   5   6   B
  fila 2 PC6   7   8   9   C
  fila 3 PC7   *   0   #   D

El barrido pone a 0 una fila cada vez (las otras a 1) y lee las columnas: la que lee 0 es la
de la tecla pulsada en esa fila. Palabra de control: modo 0, A y B salidas, C alta salida
(filas), C baja entrada (columnas): 0x81. El display (cátodo común) está en PA0-PA7 = a b c
d e f g dp y muestra la tecla en hexadecimal: * es la E y # la F, como en muchos teclados de
entrenador.

El programa pulsa él las teclas (press(), como lo haría una persona) y, como uno de verdad,
barre hasta encontrar la tecla y, tras mostrarla, hasta que se suelta.

Ejecutar con una placa virtual en marcha: python3 teclado.py
Comprueba la tecla encontrada y, con show(), lo que muestra el display: termina con 0 si
todo cuadra, 3 si no y 1 si falla el puerto.
"""

import os
import sys

import ppi

BENCHES = os.environ.get("PPI_BENCH_DIR") or "/usr/share/control-ppi/benches"
KEYS = "123A456B789C*0#D"                # fila a fila, como en el banco
# Los segmentos de cada tecla (bit 0 = a ... bit 6 = g) y cómo se leen en el display.
SEGMENTS = [0x06, 0x5B, 0x4F, 0x77, 0x66, 0x6D, 0x7D, 0x7C,
            0x07, 0x7F, 0x6F, 0x39, 0x79, 0x3F, 0x71, 0x5E]
SHOWN = "123A456b789CE0Fd"
# Teclas en filas y columnas distintas: leídas al revés (fila por columna) darían otra.
PRESSED = ["6", "C", "*", "0"]
MAX_SCANS = 1000                         # cada barrido dura 8 ciclos: más de 8 s en total


def scan(p):
    """Un barrido: la posición de la tecla pulsada (fila * 4 + columna), o None si no hay."""
    for row in range(4):
        p.write("PORTC", 0xF0 & ~(0x10 << row))   # esa fila a 0, las otras a 1
        columns = p.read("PORTC") & 0x0F
        for column in range(4):
            if not columns & (1 << column):
                return row * 4 + column
    return None


def key_to_display(p, key):
    """Pulsa key, la busca, la muestra y espera a que se suelte."""
    p.press("teclado", key, ms=1000)     # pulsada 1 s
    found = None
    for _ in range(MAX_SCANS):
        found = scan(p)
        if found is not None:
            break
    if found is None:
        print("teclado: no se encontró la tecla", key, file=sys.stderr)
        return False
    p.write("PORTA", SEGMENTS[found])
    text = p.show("display")
    print("tecla %s: fila %d, columna %d, %s" % (key, found // 4, found % 4, text))
    if KEYS[found] != key:
        print("teclado: se pulsó %s y se encontró %s" % (key, KEYS[found]), file=sys.stderr)
        return False
    want = '7seg "%s"' % SHOWN[found]
    if text != want:
        print("teclado: se esperaba", want, file=sys.stderr)
        return False
    for _ in range(MAX_SCANS):
        if scan(p) is None:
            return True
    print("teclado: la tecla %s no se soltó" % key, file=sys.stderr)
    return False


def main():
    with ppi.Ppi() as p:
        p.load(os.path.join(BENCHES, "teclado.json"))
        p.reset()
        p.hold = 0.001                   # 1 ms por ciclo
        p.write("CONTROL", 0x81)         # modo 0: A y B salidas, C alta salida, C baja entrada
        p.write("PORTA", 0x00)           # display apagado
        ok = True
        if scan(p) is not None:
            print("teclado: sin pulsar nada, el barrido encontró una tecla", file=sys.stderr)
            ok = False
        ok = ok and all(key_to_display(p, key) for key in PRESSED)
    return 0 if ok else 3


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ppi.PortError, ValueError) as error:  # a port that fails, a bench that does not load
        print("teclado:", error, file=sys.stderr)
        sys.exit(1)
