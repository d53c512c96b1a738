"""Un convertidor analógico-digital ADC0804: arrancar una conversión, esperar a que termine
y leer el código (banco adc).

El ADC0804 tiene /CS a masa; sus datos van a PB0-PB7 y solo los saca mientras su /RD
("lectura", en PC5) está a 0. Su /WR ("inicio") está en PC4 y su /INTR ("fin") en PC0, que
lee el 8255. Inicio a 0 prepara el convertidor y sube fin; al subir inicio empieza la
conversión, que dura 100 us; al terminar, fin baja a 0 hasta que lectura baja, y entonces
los datos dan el código nuevo:
  código = V x 256 / Vref + 0,5, sin decimales (Vref = 5,0 V; como mucho 255)
(Con /RD a masa, fin solo bajaría 12,5 us: un programa que lo espera no lo vería.)
Palabra de control: modo 0, A salida, B entrada, C alta salida (inicio y lectura), C baja
entrada (fin): 0x83. Unos LEDs en PA0-PA7 muestran el código leído.

El programa mueve él el potenciómetro (set(), como lo haría una persona con el deslizador)
y espera a fin leyendo el puerto C, con un número de intentos limitado.

Ejecutar con una placa virtual en marcha: python3 adc.py
Comprueba el código leído con cada tensión y, con show(), lo que muestran el ADC y los LEDs:
termina con 0 si todo cuadra, 3 si no y 1 si falla el puerto.
"""

import math
import os
import sys

import ppi

BENCHES = os.environ.get("PPI_BENCH_DIR") or "/usr/share/control-ppi/benches"
VREF = 5.0
INICIO, LECTURA, FIN = 0x10, 0x20, 0x01  # PC4, PC5 y PC0
MAX_TRIES = 100                          # lecturas de fin: cada una dura más de 1 ms
# Tensiones con las que el redondeo importa: 1,23 V da 62,98, o sea 63, y 0,01 V da 1.
VOLTS = [2.50, 1.00, 1.23, 0.01, 0.00, 4.99, 5.00]


def expected_code(volts):
    """El código que tiene que dar el ADC0804 con volts voltios en la entrada."""
    return min(255, math.floor(volts * 256 / VREF + 0.5))


def convert(p, volts):
    """Una conversión: True si el código y lo que muestran las piezas cuadran."""
    value = "%.2f" % volts
    p.set("adc", value)
    p.write("PORTC", LECTURA)            # inicio a 0: el convertidor se prepara; lectura a 1
    if not p.read("PORTC") & FIN:
        print("adc: con inicio a 0, fin no subió", file=sys.stderr)
        return False
    p.write("PORTC", INICIO | LECTURA)   # inicio a 1: empieza la conversión
    for _ in range(MAX_TRIES):           # hasta que fin baje
        if not p.read("PORTC") & FIN:
            break
    else:
        print("adc: fin no bajó tras %d lecturas" % MAX_TRIES, file=sys.stderr)
        return False
    p.write("PORTC", INICIO)             # lectura a 0: el ADC saca el código
    code = p.read("PORTB")
    p.write("PORTC", INICIO | LECTURA)   # lectura a 1
    p.write("PORTA", code)               # el código a los LEDs

    text = p.show("adc")
    print("%s V: código 0x%02X, %s" % (value, code, text))
    want_code = expected_code(volts)
    if code != want_code:
        print("adc: con %s V se esperaba el código 0x%02X" % (value, want_code), file=sys.stderr)
        return False
    want = "adc %s 0x%02X" % (value, want_code)
    if text != want:
        print("adc: se esperaba", want, file=sys.stderr)
        return False
    leds = "leds {:08b}".format(code)    # el código en bits, el 7 a la izquierda
    text = p.show("leds")
    if text != leds:
        print("adc: se esperaba %s y se ve %s" % (leds, text), file=sys.stderr)
        return False
    return True


def main():
    with ppi.Ppi() as p:
        p.load(os.path.join(BENCHES, "adc.json"))
        p.reset()
        p.hold = 0.001                   # 1 ms por ciclo
        p.write("CONTROL", 0x83)         # modo 0: A salida, B entrada, C alta salida, C baja entrada
        p.write("PORTC", LECTURA)        # lectura a 1: el ADC no saca los datos
        ok = all(convert(p, volts) for volts in VOLTS)
    return 0 if ok else 3


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ppi.PortError, ValueError) as error:  # a port that fails, a bench that does not load
        print("adc:", error, file=sys.stderr)
        sys.exit(1)
