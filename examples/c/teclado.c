/* Un teclado de 4x4 leído por barrido, y la tecla en un display de 7 segmentos
 * (banco teclado).
 *
 * Las filas del teclado están en PC4-PC7 (fila 0 en PC4) y las pone el 8255; las
 * columnas, en PC0-PC3 (columna 0 en PC0), las lee, con resistencias a 1. Una tecla
 * pulsada une su fila con su columna:
 *
 *              PC0 PC1 PC2 PC3
 *   fila 0 PC4   1   2   3   A
 *   fila 1 PC5   4   5   6   B
 *   fila 2 PC6   7   8   9   C
 *   fila 3 PC7   *   0   #   D
 *
 * El barrido pone a 0 una fila cada vez (las otras a 1) y lee las columnas: la que lee
 * 0 es la de la tecla pulsada en esa fila. Palabra de control: modo 0, A y B salidas,
 * C alta salida (filas), C baja entrada (columnas): 0x81. El display (cátodo común) está
 * en PA0-PA7 = a b c d e f g dp y muestra la tecla en hexadecimal: * es la E y # la F,
 * como en muchos teclados de entrenador.
 *
 * El programa pulsa él las teclas (ppi_press, como lo haría una persona) y, como uno de
 * verdad, barre hasta encontrar la tecla y, tras mostrarla, hasta que se suelta.
 *
 * Compilar: make teclado. Ejecutar con una placa virtual en marcha: ./teclado
 * Comprueba la tecla encontrada y, con ppi_show, lo que muestra el display: termina con 0
 * si todo cuadra, 3 si no y 1 si falla el puerto.
 */
#include <ppi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef PPI_BENCHDIR
#define PPI_BENCHDIR "/usr/share/control-ppi/benches"
#endif

static const char keys[] = "123A456B789C*0#D"; /* fila a fila, como en el banco */
/* Los segmentos de cada tecla (bit 0 = a ... bit 6 = g) y cómo se leen en el display. */
static const int segments[16] = {0x06, 0x5B, 0x4F, 0x77, 0x66, 0x6D, 0x7D, 0x7C,
                                 0x07, 0x7F, 0x6F, 0x39, 0x79, 0x3F, 0x71, 0x5E};
static const char shown[] = "123A456b789CE0Fd";
/* Teclas en filas y columnas distintas: leídas al revés (fila por columna) darían otra. */
static const char* const pressed[] = {"6", "C", "*", "0"};
enum { MAX_SCANS = 1000 }; /* cada barrido dura 8 ciclos: más de 8 s en total */

static ppi* p;

static void fail(const char* what)
{
    fprintf(stderr, "teclado: %s: %s\n", what, ppi_error(p));
    ppi_close(p);
    exit(1);
}

static void put(int reg, int byte)
{
    if (ppi_write(p, reg, byte) != 0)
        fail("escritura");
}

static int get(int reg)
{
    int byte = ppi_read(p, reg);
    if (byte < 0)
        fail("lectura");
    return byte;
}

/* Un barrido: la posición de la tecla pulsada (fila * 4 + columna), o -1 si no hay. */
static int scan(void)
{
    for (int row = 0; row < 4; ++row) {
        put(PPI_PORTC, 0xF0 & ~(0x10 << row)); /* esa fila a 0, las otras a 1 */
        int columns = get(PPI_PORTC) & 0x0F;
        for (int column = 0; column < 4; ++column)
            if (!(columns & (1 << column)))
                return row * 4 + column;
    }
    return -1;
}

/* Pulsa key, la busca, la muestra y espera a que se suelte; 0 si todo cuadra. */
static int key_to_display(const char* key)
{
    if (ppi_press(p, "teclado", key, 1000) != 0) /* pulsada 1 s */
        fail("teclado");
    int found = -1;
    for (int tries = 0; tries < MAX_SCANS && found < 0; ++tries)
        found = scan();
    if (found < 0) {
        fprintf(stderr, "teclado: no se encontró la tecla %s\n", key);
        return 3;
    }
    put(PPI_PORTA, segments[found]);

    char text[PPI_SHOW_MAX], want[16];
    if (ppi_show(p, "display", text, sizeof text) < 0)
        fail("display");
    printf("tecla %s: fila %d, columna %d, %s\n", key, found / 4, found % 4, text);
    if (keys[found] != key[0]) {
        fprintf(stderr, "teclado: se pulsó %s y se encontró %c\n", key, keys[found]);
        return 3;
    }
    snprintf(want, sizeof want, "7seg \"%c\"", shown[found]);
    if (strcmp(text, want) != 0) {
        fprintf(stderr, "teclado: se esperaba %s\n", want);
        return 3;
    }
    for (int tries = 0; tries < MAX_SCANS; ++tries)
        if (scan() < 0)
            return 0;
    fprintf(stderr, "teclado: la tecla %s no se soltó\n", key);
    return 3;
}

int main(void)
{
    char bench[4096];
    const char* dir = getenv("PPI_BENCH_DIR");
    snprintf(bench, sizeof bench, "%s/teclado.json", dir && *dir ? dir : PPI_BENCHDIR);

    p = ppi_open(NULL);
    if (!p) {
        perror("teclado");
        return 1;
    }
    if (ppi_load(p, bench) != 0)
        fail("banco");
    if (ppi_reset(p) != 0)
        fail("reset");
    if (ppi_set_hold_us(p, 1000) != 0) /* 1 ms por ciclo */
        fail("espera");

    put(PPI_CONTROL, 0x81); /* modo 0: A y B salidas, C alta salida, C baja entrada */
    put(PPI_PORTA, 0x00);   /* display apagado */
    int status = 0;
    if (scan() >= 0) {
        fprintf(stderr, "teclado: sin pulsar nada, el barrido encontró una tecla\n");
        status = 3;
    }
    for (size_t i = 0; i < sizeof pressed / sizeof pressed[0] && status == 0; ++i)
        status = key_to_display(pressed[i]);
    ppi_close(p);
    return status;
}
