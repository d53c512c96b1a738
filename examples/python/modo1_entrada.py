"""Entrada con strobe en modo 1: el periférico pone un byte y da un pulso en /STB; el 8255
lo guarda y avisa con IBF hasta que el PC lo lee (banco modo1-entrada).

Ocho interruptores en PA0-PA7 hacen de periférico que pone el dato; un pulsador en PC4 es
/STBA (a 0 mientras se pulsa). Unos LEDs en PB0-PB7 muestran el byte leído. Palabra de
control: grupo A en modo 1 con A entrada, PC6-PC7 salida, grupo B en modo 0 con B y C baja
salidas: 0xB0. En modo 1, leer el puerto C da la palabra de estado:

  bit  7     6     5     4      3      2  1  0
       PC7   PC6   IBFA  INTEA  INTRA  (grupo B)

La bajada de /STB pone IBF a 1; al subir /STB el 8255 guarda el byte y, con INTE A a 1 (el
bit set/reset de PC4), pone INTR a 1. Leer el puerto A baja INTR y, al acabar la lectura, IBF.

El programa hace él de periférico (set() y press(), como lo haría una persona con el ratón)
y espera a IBF leyendo el puerto C, con un número de intentos limitado.

Ejecutar con una placa virtual en marcha: python3 modo1_entrada.py
Comprueba la palabra de estado, el byte leído y, con show(), lo que muestran los LEDs:
termina con 0 si todo cuadra, 3 si no y 1 si falla el puerto.
"""

import os
import sys

import ppi

BENCHES = os.environ.get("PPI_BENCH_DIR") or "/usr/share/control-ppi/benches"
IBF, INTE, INTR = 0x20, 0x10, 0x08       # bits de la palabra de estado del grupo A
MAX_TRIES = 2000                         # lecturas del estado: más de 2 s


def check_status(p, want, when):
    """Los bits IBF, INTE e INTR de la palabra de estado, comparados con want."""
    status = p.read("PORTC") & (IBF | INTE | INTR)
    if status != want:
        print("modo1_entrada: %s, IBF INTE INTR = 0x%02X y se esperaba 0x%02X"
              % (when, status, want), file=sys.stderr)
        return False
    return True


def strobed_byte(p, switches, want):
    """Un byte del periférico: ponerlo, dar el strobe, esperar a IBF y leerlo."""
    p.set("interruptores", switches)     # el periférico pone el dato
    p.press("strobe", "STB", ms=100)     # /STB a 0 durante 100 ms
    # IBF dice que hay un byte; INTR, que /STB ya subió y el byte quedó guardado.
    for _ in range(MAX_TRIES):
        if p.read("PORTC") & (IBF | INTR) == IBF | INTR:
            break
    else:
        print("modo1_entrada: IBF no subió tras %d lecturas" % MAX_TRIES, file=sys.stderr)
        return False
    p.set("interruptores", "00000000")   # el dato cambia; el 8255 guardó el otro

    byte = p.read("PORTA")               # leerlo baja INTR e IBF
    print("interruptores %s: PORTA 0x%02X" % (switches, byte))
    if byte != want:
        print("modo1_entrada: se esperaba leer 0x%02X" % want, file=sys.stderr)
        return False
    if not check_status(p, INTE, "tras leer el puerto A"):
        return False
    p.write("PORTB", byte)               # el byte a los LEDs
    text = p.show("leds")
    if text != "leds " + switches:
        print("modo1_entrada: se esperaba leds %s y se ve %s" % (switches, text), file=sys.stderr)
        return False
    return True


def main():
    with ppi.Ppi() as p:
        p.load(os.path.join(BENCHES, "modo1-entrada.json"))
        p.reset()
        p.hold = 0.001                   # 1 ms por ciclo
        p.write("CONTROL", 0xB0)         # grupo A en modo 1, A entrada; grupo B en modo 0, salidas
        p.write("CONTROL", 0x09)         # bit set/reset: PC4 a 1, INTE A a 1
        ok = (check_status(p, INTE, "antes del strobe")      # nada que leer
              and strobed_byte(p, "01011010", 0x5A)
              and strobed_byte(p, "10000001", 0x81))
    return 0 if ok else 3


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ppi.PortError, ValueError) as error:  # a port that fails, a bench that does not load
        print("modo1_entrada:", error, file=sys.stderr)
        sys.exit(1)
