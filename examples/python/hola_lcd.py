"""HOLA MUNDO en un LCD HD44780 de 16x2 con el bus de 4 bits (banco lcd-4bits).

Sólo D4-D7 del LCD están conectados, a PA4-PA7; RS en PC0, E en PC1; R/W a masa. Cada
byte va en dos mitades, primero la alta: la mitad en PA4-PA7, E a 1, E a 0 (el LCD la
toma en el flanco de bajada de E), con RS a 0 para una instrucción y a 1 para un carácter.

Ejecutar con una placa virtual en marcha (ppi-board &): python3 hola_lcd.py
Pone su banco en la placa, escribe y comprueba con show() lo que muestra el LCD: termina
con 0 si se ve "HOLA MUNDO", 3 si se ve otra cosa y 1 si falla el puerto.
"""

import os
import sys
import time

import ppi

BENCHES = os.environ.get("PPI_BENCH_DIR") or "/usr/share/control-ppi/benches"
RS, E = 0x01, 0x02      # PC0 y PC1


def nibble(p, rs, half):
    """Media instrucción o medio carácter: D7-D4 en PA7-PA4 y un pulso en E."""
    p.write("PORTA", (half & 0x0F) << 4)
    p.write("PORTC", rs | E)
    p.write("PORTC", rs)


def send(p, rs, byte):
    nibble(p, rs, byte >> 4)
    nibble(p, rs, byte)


def main():
    with ppi.Ppi() as p:                 # el puerto de PPI_PORT, o la placa virtual
        p.load(os.path.join(BENCHES, "lcd-4bits.json"))
        p.reset()
        p.hold = 0.001                   # 1 ms por escritura: de sobra para el LCD

        p.write("CONTROL", 0x80)         # modo 0: A, B y C como salidas
        p.write("PORTC", 0x00)           # RS = 0, E = 0
        time.sleep(0.020)                # más de 15 ms desde el encendido

        # Inicialización por instrucciones, como dice la hoja de datos para 4 bits.
        nibble(p, 0, 0x3)
        time.sleep(0.005)                # más de 4,1 ms
        nibble(p, 0, 0x3)
        time.sleep(0.001)                # más de 100 us
        nibble(p, 0, 0x3)
        nibble(p, 0, 0x2)                # desde aquí, 4 bits
        send(p, 0, 0x28)                 # 4 bits, 2 líneas, 5x8
        send(p, 0, 0x08)                 # display apagado
        send(p, 0, 0x01)                 # borrar: tarda 1,52 ms
        time.sleep(0.002)
        send(p, 0, 0x06)                 # el cursor avanza
        send(p, 0, 0x0C)                 # display encendido, sin cursor

        for character in "HOLA MUNDO":
            send(p, RS, ord(character))

        text = p.show("lcd")
    print(text)
    want = 'lcd "HOLA MUNDO      " "                "'
    if text != want:
        print("hola_lcd: se esperaba", want, file=sys.stderr)
        return 3
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ppi.PortError, ValueError) as error:  # a port that fails, a bench that does not load
        print("hola_lcd:", error, file=sys.stderr)
        sys.exit(1)
