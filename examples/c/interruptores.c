/* Interruptores a LEDs: lo que se lee en el puerto B se escribe en el puerto A
 * (banco interruptores).
 *
 * Ocho interruptores DIP en PB0-PB7 (encendido da 1; PB0 es el de la derecha) y ocho
 * LEDs en PA0-PA7. El 8255 en modo 0 con B como entrada y A y C como salidas: 0x82.
 * Un programa de verdad copiaría el puerto B al A sin fin; este hace unas vueltas y en
 * cada una mueve él los interruptores (ppi_set, como lo haría una persona con el ratón).
 *
 * Compilar: make interruptores. Ejecutar con una placa virtual en marcha: ./interruptores
 * Comprueba el byte leído y, con ppi_show, lo que muestran los LEDs: termina con 0 si
 * todo cuadra, 3 si no y 1 si falla el puerto.
 */
#include <ppi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef PPI_BENCHDIR
#define PPI_BENCHDIR "/usr/share/control-ppi/benches"
#endif

/* Las posiciones de los interruptores, como las da ppi_show (el de la derecha es PB0),
 * y el byte que se tiene que leer con cada una. */
static const struct {
    const char* switches;
    int byte;
} turns[] = {
    {"00000000", 0x00},
    {"10100101", 0xA5},
    {"00001111", 0x0F},
    {"10000000", 0x80},
    {"11111111", 0xFF},
};

static ppi* p;

static void fail(const char* what)
{
    fprintf(stderr, "interruptores: %s: %s\n", what, ppi_error(p));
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

/* Una vuelta: mover los interruptores, leer el puerto B, copiarlo a los LEDs y mirarlos.
 * 0 si todo cuadra. */
static int turn(const char* switches, int want)
{
    if (ppi_set(p, "interruptores", switches) != 0)
        fail("interruptores");
    int byte = get(PPI_PORTB);
    put(PPI_PORTA, byte); /* el mismo byte a los LEDs */

    char text[PPI_SHOW_MAX], leds[32];
    if (ppi_show(p, "leds", text, sizeof text) < 0)
        fail("leds");
    printf("interruptores %s: PORTB 0x%02X, %s\n", switches, (unsigned)byte, text);
    if (byte != want) {
        fprintf(stderr, "interruptores: con %s se esperaba leer 0x%02X\n", switches, (unsigned)want);
        return 3;
    }
    snprintf(leds, sizeof leds, "leds %s", switches); /* los LEDs, igual que los interruptores */
    if (strcmp(text, leds) != 0) {
        fprintf(stderr, "interruptores: se esperaba %s\n", leds);
        return 3;
    }
    return 0;
}

int main(void)
{
    char bench[4096];
    const char* dir = getenv("PPI_BENCH_DIR");
    snprintf(bench, sizeof bench, "%s/interruptores.json", dir && *dir ? dir : PPI_BENCHDIR);

    p = ppi_open(NULL);
    if (!p) {
        perror("interruptores");
        return 1;
    }
    if (ppi_load(p, bench) != 0)
        fail("banco");
    if (ppi_reset(p) != 0)
        fail("reset");
    if (ppi_set_hold_us(p, 1000) != 0) /* 1 ms por ciclo */
        fail("espera");

    put(PPI_CONTROL, 0x82); /* modo 0: A salida, B entrada, C salida */
    int status = 0;
    for (size_t i = 0; i < sizeof turns / sizeof turns[0] && status == 0; ++i)
        status = turn(turns[i].switches, turns[i].byte);
    ppi_close(p);
    return status;
}
