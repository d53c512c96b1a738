/* HOLA MUNDO en un LCD HD44780 de 16x2 con el bus de 4 bits (banco lcd-4bits).
 *
 * Sólo D4-D7 del LCD están conectados, a PA4-PA7; RS en PC0, E en PC1; R/W a masa.
 * Cada byte va en dos mitades, primero la alta: la mitad en PA4-PA7, E a 1, E a 0
 * (el LCD la toma en el flanco de bajada de E), con RS a 0 para una instrucción y a 1
 * para un carácter.
 *
 * Compilar: make hola_lcd (o cc hola_lcd.c $(pkg-config --cflags --libs ppi)).
 * Ejecutar con una placa virtual en marcha (ppi-board &): ./hola_lcd
 * Pone su banco en la placa, escribe y comprueba con ppi_show lo que muestra el LCD:
 * termina con 0 si se ve "HOLA MUNDO", 3 si se ve otra cosa y 1 si falla el puerto.
 */
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include <errno.h>
#include <ppi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifndef PPI_BENCHDIR
#define PPI_BENCHDIR "/usr/share/control-ppi/benches"
#endif

enum { RS = 0x01,
       E = 0x02 }; /* PC0 y PC1 */

static ppi* p;

static void fail(const char* what)
{
    fprintf(stderr, "hola_lcd: %s: %s\n", what, ppi_error(p));
    ppi_close(p);
    exit(1);
}

static void put(int reg, int byte)
{
    if (ppi_write(p, reg, byte) != 0)
        fail("escritura");
}

static void wait_ms(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR)
        ;
}

/* Media instrucción o medio carácter: D7-D4 en PA7-PA4 y un pulso en E. */
static void nibble(int rs, int half)
{
    put(PPI_PORTA, (half & 0x0F) << 4);
    put(PPI_PORTC, rs | E);
    put(PPI_PORTC, rs);
}

static void send(int rs, int byte)
{
    nibble(rs, byte >> 4);
    nibble(rs, byte);
}

int main(void)
{
    char bench[4096];
    const char* dir = getenv("PPI_BENCH_DIR");
    snprintf(bench, sizeof bench, "%s/lcd-4bits.json", dir && *dir ? dir : PPI_BENCHDIR);

    p = ppi_open(NULL); /* el puerto de PPI_PORT, o la placa virtual */
    if (!p) {
        perror("hola_lcd");
        return 1;
    }
    if (ppi_load(p, bench) != 0)
        fail("banco");
    if (ppi_reset(p) != 0)
        fail("reset");
    ppi_set_hold_us(p, 1000); /* 1 ms por escritura: de sobra para el LCD */

    put(PPI_CONTROL, 0x80); /* modo 0: A, B y C como salidas */
    put(PPI_PORTC, 0x00);   /* RS = 0, E = 0 */
    wait_ms(20);            /* más de 15 ms desde el encendido */

    /* Inicialización por instrucciones, como dice la hoja de datos para 4 bits. */
    nibble(0, 0x3);
    wait_ms(5); /* más de 4,1 ms */
    nibble(0, 0x3);
    wait_ms(1); /* más de 100 us */
    nibble(0, 0x3);
    nibble(0, 0x2); /* desde aquí, 4 bits */
    send(0, 0x28);  /* 4 bits, 2 líneas, 5x8 */
    send(0, 0x08);  /* display apagado */
    send(0, 0x01);  /* borrar: tarda 1,52 ms */
    wait_ms(2);
    send(0, 0x06); /* el cursor avanza */
    send(0, 0x0C); /* display encendido, sin cursor */

    for (const char* c = "HOLA MUNDO"; *c; ++c)
        send(RS, *c);

    const char* want = "lcd \"HOLA MUNDO      \" \"                \"";
    char text[PPI_SHOW_MAX];
    if (ppi_show(p, "lcd", text, sizeof text) < 0)
        fail("lcd");
    printf("%s\n", text);
    ppi_close(p);
    if (strcmp(text, want) != 0) {
        fprintf(stderr, "hola_lcd: se esperaba %s\n", want);
        return 3;
    }
    return 0;
}
