"""Un contador de 00 a 20 en un display de dos dígitos multiplexado (banco multiplexado).

Los dos dígitos (cátodo común) comparten los segmentos en PB0-PB7 (a b c d e f g dp, un 1
enciende); PC0 selecciona el de la izquierda y PC1 el de la derecha. Sólo uno luce a la
vez: cada uno en su turno de 20 ms. La placa virtual ve como el ojo, el brillo de los
últimos 40 ms: una vuelta entera cabe en ese tiempo, así que los dos dígitos se ven
quietos, sin parpadeo, a algo menos de la mitad de brillo. Para eso cada escritura dura
1 ms (p.hold = 0.001) en lugar de los 50 ms de la ventana.

Al cambiar de dígito: apagar los dos, poner los segmentos del nuevo y encenderlo; sin
apagarlos antes, el dígito anterior mostraría un instante los segmentos del nuevo
("fantasma"). Esas dos escrituras a oscuras (2 ms de cada turno) son lo que cuesta brillo;
por eso los turnos no son más cortos.

Ejecutar con una placa virtual en marcha: python3 contador.py
Comprueba con show() cada número y, al final, que los dos dígitos lucen (brillo=): en un PC
desocupado, cada uno algo menos de la mitad del tiempo; en uno muy cargado las escrituras se
retrasan y el brillo baja, así que basta con que cada uno luzca al menos el 5 % y como mucho
el 60 %. Termina con 0 si todo cuadra, 3 si no, 1 si falla el puerto.
"""

import os
import re
import sys
import time

import ppi

BENCHES = os.environ.get("PPI_BENCH_DIR") or "/usr/share/control-ppi/benches"
DIGITS = [0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F]   # bit 0 = a ... bit 6 = g
SELECT = [0x01, 0x02]                    # PC0 izquierda, PC1 derecha
SLOT = 0.020                             # 20 ms por dígito


class Display:
    def __init__(self, p):
        self.p = p
        self.next = time.monotonic()

    def refresh(self, number):
        """Una vuelta: cada dígito su turno, a intervalos fijos aunque una escritura tarde."""
        for select, segments in zip(SELECT, (DIGITS[number // 10], DIGITS[number % 10])):
            self.p.write("PORTC", 0x00)      # los dos apagados
            self.p.write("PORTB", segments)  # los segmentos del dígito
            self.p.write("PORTC", select)    # se enciende
            self.next += SLOT
            time.sleep(max(0.0, self.next - time.monotonic()))


def main():
    with ppi.Ppi() as p:
        p.load(os.path.join(BENCHES, "multiplexado.json"))
        p.reset()
        p.hold = 0.001
        p.write("CONTROL", 0x80)             # modo 0: A, B y C como salidas

        display = Display(p)
        for number in range(21):
            for _ in range(3):               # 0,12 s cada número
                display.refresh(number)
            text = p.show("display")
            if not text.startswith('7seg "%02d"' % number):
                print("contador: se esperaba %02d y se ve %s" % (number, text), file=sys.stderr)
                return 3
        for _ in range(26):                  # el brillo se mide sobre 1 s
            display.refresh(20)
        text = p.show("display")
    print(text)
    seen = re.fullmatch(r'7seg "20" brillo=(\d+),(\d+)', text)
    if not seen or not all(5 <= int(b) <= 60 for b in seen.groups()):
        print('contador: se esperaba "20" con brillo entre 5 y 60 % en los dos', file=sys.stderr)
        return 3
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ppi.PortError, ValueError) as error:  # a port that fails, a bench that does not load
        print("contador:", error, file=sys.stderr)
        sys.exit(1)
