/* Una vuelta de un motor paso a paso en medios pasos (banco motor).
 *
 * Motor unipolar de 96 medios pasos por vuelta, con sus bobinas A B C D en PC4-PC7 a
 * través de un ULN2003 (un 1 da corriente a la bobina). Las 8 posiciones de medio
 * paso son A, AB, B, BC, C, CD, D, DA. Cada escritura dura 2 ms: 500 medios pasos por
 * segundo, una velocidad que un motor pequeño sigue.
 *
 * Compilar: make motor. Ejecutar con una placa virtual en marcha: ./motor
 * Comprueba con ppi_show que el eje dio una vuelta entera (96 medios pasos, 0 grados):
 * termina con 0 si es así, 3 si no y 1 si falla el puerto.
 */
#include <ppi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef PPI_BENCHDIR
#define PPI_BENCHDIR "/usr/share/control-ppi/benches"
#endif

static const int half_steps[8] = {0x10, 0x30, 0x20, 0x60, 0x40, 0xC0, 0x80, 0x90};

static ppi* p;

static void fail(const char* what)
{
    fprintf(stderr, "motor: %s: %s\n", what, ppi_error(p));
    ppi_close(p);
    exit(1);
}

static void put(int reg, int byte)
{
    if (ppi_write(p, reg, byte) != 0)
        fail("escritura");
}

/* Lo que muestra el motor, comparado con want; 0 si coincide. */
static int check(const char* want)
{
    char text[PPI_SHOW_MAX];
    if (ppi_show(p, "motor", text, sizeof text) < 0)
        fail("motor");
    printf("%s\n", text);
    if (strcmp(text, want) == 0)
        return 0;
    fprintf(stderr, "motor: se esperaba %s\n", want);
    return 3;
}

int main(void)
{
    char bench[4096];
    const char* dir = getenv("PPI_BENCH_DIR");
    snprintf(bench, sizeof bench, "%s/motor.json", dir && *dir ? dir : PPI_BENCHDIR);

    p = ppi_open(NULL);
    if (!p) {
        perror("motor");
        return 1;
    }
    if (ppi_load(p, bench) != 0)
        fail("banco");
    if (ppi_reset(p) != 0)
        fail("reset");
    if (ppi_set_hold_us(p, 2000) != 0)
        fail("espera");

    put(PPI_CONTROL, 0x80);        /* modo 0: A, B y C como salidas */
    put(PPI_PORTC, half_steps[0]); /* A: la posición de partida */
    int status = check("motor 0 0.0");
    for (int step = 1; step <= 96 && status == 0; ++step)
        put(PPI_PORTC, half_steps[step % 8]);
    if (status == 0)
        status = check("motor 96 0.0");
    put(PPI_PORTC, 0x00); /* sin corriente: el eje queda donde está */
    ppi_close(p);
    return status;
}
