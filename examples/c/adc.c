/* Un convertidor analógico-digital ADC0804: arrancar una conversión, esperar a que
 * termine y leer el código (banco adc).
 *
 * El ADC0804 tiene /CS a masa; sus datos van a PB0-PB7 y solo los saca mientras su /RD
 * ("lectura", en PC5) está a 0. Su /WR ("inicio") está en PC4 y su /INTR ("fin") en PC0,
 * que lee el 8255. Inicio a 0 prepara el convertidor y sube fin; al subir inicio empieza
 * la conversión, que dura 100 us; al terminar, fin baja a 0 hasta que lectura baja, y
 * entonces los datos dan el código nuevo:
 *   código = V x 256 / Vref + 0,5, sin decimales (Vref = 5,0 V; como mucho 255)
 * (Con /RD a masa, fin solo bajaría 12,5 us: un programa que lo espera no lo vería.)
 * Palabra de control: modo 0, A salida, B entrada, C alta salida (inicio y lectura), C
 * baja entrada (fin): 0x83. Unos LEDs en PA0-PA7 muestran el código leído.
 *
 * El programa mueve él el potenciómetro (ppi_set, como lo haría una persona con el
 * deslizador) y espera a fin leyendo el puerto C, con un número de intentos limitado.
 *
 * Compilar: make adc. Ejecutar con una placa virtual en marcha: ./adc
 * Comprueba el código leído con cada tensión y, con ppi_show, lo que muestran el ADC y
 * los LEDs: termina con 0 si todo cuadra, 3 si no y 1 si falla el puerto.
 */
#include <ppi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef PPI_BENCHDIR
#define PPI_BENCHDIR "/usr/share/control-ppi/benches"
#endif

#define VREF 5.0
enum { INICIO = 0x10,
       LECTURA = 0x20,
       FIN = 0x01 };      /* PC4, PC5 y PC0 */
enum { MAX_TRIES = 100 }; /* lecturas de fin: cada una dura más de 1 ms */

/* Tensiones con las que el redondeo importa: 1,23 V da 62,98, o sea 63, y 0,01 V da 1. */
static const double volts[] = {2.50, 1.00, 1.23, 0.01, 0.00, 4.99, 5.00};

static ppi* p;

static void fail(const char* what)
{
    fprintf(stderr, "adc: %s: %s\n", what, ppi_error(p));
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

/* El código que tiene que dar el ADC0804 con v voltios en la entrada. */
static int expected_code(double v)
{
    int code = (int)(v * 256 / VREF + 0.5);
    return code > 255 ? 255 : code;
}

/* Una conversión con v voltios: 0 si el código y lo que muestran las piezas cuadran. */
static int convert(double v)
{
    char value[16];
    snprintf(value, sizeof value, "%.2f", v);
    if (ppi_set(p, "adc", value) != 0)
        fail("adc");

    put(PPI_PORTC, LECTURA); /* inicio a 0: el convertidor se prepara; lectura a 1 */
    if (!(get(PPI_PORTC) & FIN)) {
        fprintf(stderr, "adc: con inicio a 0, fin no subió\n");
        return 3;
    }
    put(PPI_PORTC, INICIO | LECTURA); /* inicio a 1: empieza la conversión */
    int tries = 0;
    while (get(PPI_PORTC) & FIN) /* hasta que fin baje */
        if (++tries == MAX_TRIES) {
            fprintf(stderr, "adc: fin no bajó tras %d lecturas\n", MAX_TRIES);
            return 3;
        }
    put(PPI_PORTC, INICIO); /* lectura a 0: el ADC saca el código */
    int code = get(PPI_PORTB);
    put(PPI_PORTC, INICIO | LECTURA); /* lectura a 1 */
    put(PPI_PORTA, code);             /* el código a los LEDs */

    char text[PPI_SHOW_MAX], want[32];
    if (ppi_show(p, "adc", text, sizeof text) < 0)
        fail("adc");
    printf("%s V: código 0x%02X, %s\n", value, (unsigned)code, text);
    int want_code = expected_code(v);
    if (code != want_code) {
        fprintf(stderr, "adc: con %s V se esperaba el código 0x%02X\n", value, (unsigned)want_code);
        return 3;
    }
    snprintf(want, sizeof want, "adc %s 0x%02X", value, (unsigned)want_code);
    if (strcmp(text, want) != 0) {
        fprintf(stderr, "adc: se esperaba %s\n", want);
        return 3;
    }

    char leds[16] = "leds "; /* el código en bits, el 7 a la izquierda */
    for (int bit = 7; bit >= 0; --bit)
        leds[12 - bit] = (code >> bit) & 1 ? '1' : '0';
    if (ppi_show(p, "leds", text, sizeof text) < 0)
        fail("leds");
    if (strcmp(text, leds) != 0) {
        fprintf(stderr, "adc: se esperaba %s y se ve %s\n", leds, text);
        return 3;
    }
    return 0;
}

int main(void)
{
    char bench[4096];
    const char* dir = getenv("PPI_BENCH_DIR");
    snprintf(bench, sizeof bench, "%s/adc.json", dir && *dir ? dir : PPI_BENCHDIR);

    p = ppi_open(NULL);
    if (!p) {
        perror("adc");
        return 1;
    }
    if (ppi_load(p, bench) != 0)
        fail("banco");
    if (ppi_reset(p) != 0)
        fail("reset");
    if (ppi_set_hold_us(p, 1000) != 0) /* 1 ms por ciclo */
        fail("espera");

    put(PPI_CONTROL, 0x83);  /* modo 0: A salida, B entrada, C alta salida, C baja entrada */
    put(PPI_PORTC, LECTURA); /* lectura a 1: el ADC no saca los datos */
    int status = 0;
    for (size_t i = 0; i < sizeof volts / sizeof volts[0] && status == 0; ++i)
        status = convert(volts[i]);
    ppi_close(p);
    return status;
}
