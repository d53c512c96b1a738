/* Entrada con strobe en modo 1: el periférico pone un byte y da un pulso en /STB; el
 * 8255 lo guarda y avisa con IBF hasta que el PC lo lee (banco modo1-entrada).
 *
 * Ocho interruptores en PA0-PA7 hacen de periférico que pone el dato; un pulsador en
 * PC4 es /STBA (a 0 mientras se pulsa). Unos LEDs en PB0-PB7 muestran el byte leído.
 * Palabra de control: grupo A en modo 1 con A entrada, PC6-PC7 salida, grupo B en modo
 * 0 con B y C baja salidas: 0xB0. En modo 1, leer el puerto C da la palabra de estado:
 *
 *   bit  7     6     5     4      3      2  1  0
 *        PC7   PC6   IBFA  INTEA  INTRA  (grupo B)
 *
 * La bajada de /STB pone IBF a 1; al subir /STB el 8255 guarda el byte y, con INTE A a 1
 * (el bit set/reset de PC4), pone INTR a 1. Leer el puerto A baja INTR y, al acabar la
 * lectura, IBF.
 *
 * El programa hace él de periférico (ppi_set y ppi_press, como lo haría una persona con
 * el ratón) y espera a IBF leyendo el puerto C, con un número de intentos limitado.
 *
 * Compilar: make modo1_entrada. Ejecutar con una placa virtual en marcha: ./modo1_entrada
 * Comprueba la palabra de estado, el byte leído y, con ppi_show, lo que muestran los LEDs:
 * termina con 0 si todo cuadra, 3 si no y 1 si falla el puerto.
 */
#include <ppi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef PPI_BENCHDIR
#define PPI_BENCHDIR "/usr/share/control-ppi/benches"
#endif

enum { IBF = 0x20,
       INTE = 0x10,
       INTR = 0x08 };      /* bits de la palabra de estado del grupo A */
enum { MAX_TRIES = 2000 }; /* lecturas del estado: más de 2 s */

static ppi* p;

static void fail(const char* what)
{
    fprintf(stderr, "modo1_entrada: %s: %s\n", what, ppi_error(p));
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

/* Los bits IBF, INTE e INTR de la palabra de estado, comparados con want; 0 si coinciden. */
static int check_status(int want, const char* when)
{
    int status = get(PPI_PORTC) & (IBF | INTE | INTR);
    if (status == want)
        return 0;
    fprintf(stderr, "modo1_entrada: %s, IBF INTE INTR = 0x%02X y se esperaba 0x%02X\n", when,
            (unsigned)status, (unsigned)want);
    return 3;
}

/* Un byte del periférico: ponerlo, dar el strobe, esperar a IBF y leerlo. 0 si cuadra. */
static int strobed_byte(const char* switches, int want)
{
    if (ppi_set(p, "interruptores", switches) != 0) /* el periférico pone el dato */
        fail("interruptores");
    if (ppi_press(p, "strobe", "STB", 100) != 0) /* /STB a 0 durante 100 ms */
        fail("strobe");
    /* IBF dice que hay un byte; INTR, que /STB ya subió y el byte quedó guardado. */
    int tries = 0;
    while ((get(PPI_PORTC) & (IBF | INTR)) != (IBF | INTR))
        if (++tries == MAX_TRIES) {
            fprintf(stderr, "modo1_entrada: IBF no subió tras %d lecturas\n", MAX_TRIES);
            return 3;
        }
    if (ppi_set(p, "interruptores", "00000000") != 0) /* el dato cambia; el 8255 guardó el otro */
        fail("interruptores");

    int byte = get(PPI_PORTA); /* leerlo baja INTR e IBF */
    printf("interruptores %s: PORTA 0x%02X\n", switches, (unsigned)byte);
    if (byte != want) {
        fprintf(stderr, "modo1_entrada: se esperaba leer 0x%02X\n", (unsigned)want);
        return 3;
    }
    if (check_status(INTE, "tras leer el puerto A") != 0)
        return 3;
    put(PPI_PORTB, byte); /* el byte a los LEDs */

    char text[PPI_SHOW_MAX], want_text[32];
    if (ppi_show(p, "leds", text, sizeof text) < 0)
        fail("leds");
    snprintf(want_text, sizeof want_text, "leds %s", switches);
    if (strcmp(text, want_text) != 0) {
        fprintf(stderr, "modo1_entrada: se esperaba %s y se ve %s\n", want_text, text);
        return 3;
    }
    return 0;
}

int main(void)
{
    char bench[4096];
    const char* dir = getenv("PPI_BENCH_DIR");
    snprintf(bench, sizeof bench, "%s/modo1-entrada.json", dir && *dir ? dir : PPI_BENCHDIR);

    p = ppi_open(NULL);
    if (!p) {
        perror("modo1_entrada");
        return 1;
    }
    if (ppi_load(p, bench) != 0)
        fail("banco");
    if (ppi_reset(p) != 0)
        fail("reset");
    if (ppi_set_hold_us(p, 1000) != 0) /* 1 ms por ciclo */
        fail("espera");

    put(PPI_CONTROL, 0xB0);                              /* grupo A en modo 1, A entrada; grupo B en modo 0, salidas */
    put(PPI_CONTROL, 0x09);                              /* bit set/reset: PC4 a 1, INTE A a 1 */
    int status = check_status(INTE, "antes del strobe"); /* nada que leer */
    if (status == 0)
        status = strobed_byte("01011010", 0x5A);
    if (status == 0)
        status = strobed_byte("10000001", 0x81);
    ppi_close(p);
    return status;
}
