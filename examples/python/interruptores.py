"""Interruptores a LEDs: lo que se lee en el puerto B se escribe en el puerto A (banco
interruptores).

Ocho interruptores DIP en PB0-PB7 (encendido da 1; PB0 es el de la derecha) y ocho LEDs en
PA0-PA7. El 8255 en modo 0 con B como entrada y A y C como salidas: 0x82. Un programa de
verdad copiaría el puerto B al A sin fin; este hace unas vueltas y en cada una mueve él los
interruptores (set(), como lo haría una persona con el ratón).

Ejecutar con una placa virtual en marcha: python3 interruptores.py
Comprueba el byte leído y, con show(), lo que muestran los LEDs: termina con 0 si todo
cuadra, 3 si no y 1 si falla el puerto.
"""

import os
import sys

import ppi

BENCHES = os.environ.get("PPI_BENCH_DIR") or "/usr/share/control-ppi/benches"
# Las posiciones de los interruptores, como las da show() (el de la derecha es PB0), y el
# byte que se tiene que leer con cada una.
TURNS = [("00000000", 0x00), ("10100101", 0xA5), ("00001111", 0x0F), ("10000000", 0x80),
         ("11111111", 0xFF)]


def turn(p, switches, want):
    """Una vuelta: mover los interruptores, leer el puerto B, copiarlo a los LEDs y mirarlos."""
    p.set("interruptores", switches)
    byte = p.read("PORTB")
    p.write("PORTA", byte)               # el mismo byte a los LEDs
    text = p.show("leds")
    print("interruptores %s: PORTB 0x%02X, %s" % (switches, byte, text))
    if byte != want:
        print("interruptores: con %s se esperaba leer 0x%02X" % (switches, want), file=sys.stderr)
        return False
    if text != "leds " + switches:       # los LEDs, igual que los interruptores
        print("interruptores: se esperaba leds", switches, file=sys.stderr)
        return False
    return True


def main():
    with ppi.Ppi() as p:
        p.load(os.path.join(BENCHES, "interruptores.json"))
        p.reset()
        p.hold = 0.001                   # 1 ms por ciclo
        p.write("CONTROL", 0x82)         # modo 0: A salida, B entrada, C salida
        ok = all(turn(p, switches, byte) for switches, byte in TURNS)
    return 0 if ok else 3


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ppi.PortError, ValueError) as error:  # a port that fails, a bench that does not load
        print("interruptores:", error, file=sys.stderr)
        sys.exit(1)
