/* Un contador de 00 a 20 en un display de dos dígitos multiplexado (banco multiplexado).
 *
 * Los dos dígitos (cátodo común) comparten los segmentos en PB0-PB7 (a b c d e f g dp,
 * un 1 enciende); PC0 selecciona el de la izquierda y PC1 el de la derecha. Sólo uno
 * luce a la vez: cada uno en su turno de 20 ms. La placa virtual ve como el ojo, el
 * brillo de los últimos 40 ms: una vuelta entera cabe en ese tiempo, así que los dos
 * dígitos se ven quietos, sin parpadeo, a algo menos de la mitad de brillo. Para eso
 * cada escritura dura 1 ms (ppi_set_hold_us) en lugar de los 50 ms de la ventana.
 *
 * Al cambiar de dígito: apagar los dos, poner los segmentos del nuevo y encenderlo; sin
 * apagarlos antes, el dígito anterior mostraría un instante los segmentos del nuevo
 * ("fantasma"). Esas dos escrituras a oscuras (2 ms de cada turno) son lo que cuesta
 * brillo; por eso los turnos no son más cortos.
 *
 * Compilar: make contador. Ejecutar con una placa virtual en marcha: ./contador
 * Comprueba con ppi_show cada número y, al final, que los dos dígitos lucen (brillo=):
 * en un PC desocupado, cada uno algo menos de la mitad del tiempo (un 44 %); en uno muy
 * cargado las escrituras se retrasan y el brillo baja, así que basta con que cada uno luzca
 * al menos el 5 % y como mucho el 60 %. Termina con 0 si todo cuadra, 3 si no, 1 si falla
 * el puerto.
 */
#define _POSIX_C_SOURCE 200809L /* nanosleep, clock_nanosleep */
#include <errno.h>
#include <ppi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifndef PPI_BENCHDIR
#define PPI_BENCHDIR "/usr/share/control-ppi/benches"
#endif

/* Los segmentos de cada cifra: bit 0 = a ... bit 6 = g. */
static const int digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
static const int select_line[2] = {0x01, 0x02}; /* PC0 izquierda, PC1 derecha */
enum { SLOT_NS = 20000000 };                    /* 20 ms por dígito */

static ppi* p;
static struct timespec next;

static void fail(const char* what)
{
    fprintf(stderr, "contador: %s: %s\n", what, ppi_error(p));
    ppi_close(p);
    exit(1);
}

static void put(int reg, int byte)
{
    if (ppi_write(p, reg, byte) != 0)
        fail("escritura");
}

/* Espera al principio del siguiente turno, a intervalos fijos aunque una escritura tarde. */
static void wait_slot(void)
{
    next.tv_nsec += SLOT_NS;
    if (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) == EINTR)
        ;
}

/* Una vuelta: cada dígito su turno. */
static void refresh(int number)
{
    const int shown[2] = {digits[number / 10], digits[number % 10]};
    for (int d = 0; d < 2; ++d) {
        put(PPI_PORTC, 0x00);           /* los dos apagados */
        put(PPI_PORTB, shown[d]);       /* los segmentos del dígito d */
        put(PPI_PORTC, select_line[d]); /* se enciende */
        wait_slot();
    }
}

static void show(char* text)
{
    if (ppi_show(p, "display", text, PPI_SHOW_MAX) < 0)
        fail("display");
}

int main(void)
{
    char bench[4096];
    const char* dir = getenv("PPI_BENCH_DIR");
    snprintf(bench, sizeof bench, "%s/multiplexado.json", dir && *dir ? dir : PPI_BENCHDIR);

    p = ppi_open(NULL);
    if (!p) {
        perror("contador");
        return 1;
    }
    if (ppi_load(p, bench) != 0)
        fail("banco");
    if (ppi_reset(p) != 0)
        fail("reset");
    if (ppi_set_hold_us(p, 1000) != 0)
        fail("espera");
    put(PPI_CONTROL, 0x80); /* modo 0: A, B y C como salidas */

    char text[PPI_SHOW_MAX], want[16];
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int number = 0; number <= 20; ++number) {
        for (int frame = 0; frame < 3; ++frame) /* 0,12 s cada número */
            refresh(number);
        show(text);
        snprintf(want, sizeof want, "7seg \"%02d\"", number);
        if (strncmp(text, want, strlen(want)) != 0) {
            fprintf(stderr, "contador: se esperaba %s y se ve %s\n", want, text);
            ppi_close(p);
            return 3;
        }
    }
    for (int frame = 0; frame < 26; ++frame) /* el brillo se mide sobre 1 s */
        refresh(20);

    show(text);
    printf("%s\n", text);
    ppi_close(p);
    int left = -1, right = -1;
    if (sscanf(text, "7seg \"20\" brillo=%d,%d", &left, &right) != 2 || left < 5 || left > 60 ||
        right < 5 || right > 60) {
        fprintf(stderr, "contador: se esperaba \"20\" con brillo entre 5 y 60 %% en los dos\n");
        return 3;
    }
    return 0;
}
