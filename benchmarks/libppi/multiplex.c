/* A two-digit multiplexed display ("25") written at 1 ms per write, as the contador example
 * writes it: each digit its 20 ms turn (both off, its segments, it on). After
 * the first second, every 100 ms, prints SHOW's text and both digits' brillo= (% selected
 * over the last second), one line each: `"25" 50 50`.
 * Usage: bench_libppi_multiplex SECONDS   (the board from PPI_PORT; PPI_BENCH_DIR's benches) */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <ppi.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#ifndef PPI_BENCHDIR
#define PPI_BENCHDIR "/usr/share/control-ppi/benches"
#endif

enum { SLOT_NS = 20000000,
       SAMPLE_EVERY = 5 }; /* slots of 20 ms; a sample each 100 ms */

static ppi* p;

static void fail(const char* what)
{
    fprintf(stderr, "bench_libppi_multiplex: %s: %s\n", what, ppi_error(p));
    exit(1);
}

int main(int argc, char** argv)
{
    const long seconds = argc > 1 ? strtol(argv[1], NULL, 10) : 5;
    const int segments[2] = {0x5B, 0x6D}, select_line[2] = {0x01, 0x02};
    char bench[4096], text[PPI_SHOW_MAX], digits[8];
    const char* dir = getenv("PPI_BENCH_DIR");
    snprintf(bench, sizeof bench, "%s/multiplexado.json", dir && *dir ? dir : PPI_BENCHDIR);

    p = ppi_open(NULL);
    if (!p)
        return 1;
    if (ppi_load(p, bench) != 0 || ppi_reset(p) != 0 || ppi_set_hold_us(p, 1000) != 0 ||
        ppi_write(p, PPI_CONTROL, 0x80) != 0)
        fail("preparación");

    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long slots = seconds * 1000000000L / SLOT_NS;
    for (long slot = 0; slot < slots; ++slot) {
        const int d = (int)(slot % 2);
        if (ppi_write(p, PPI_PORTC, 0x00) != 0 || ppi_write(p, PPI_PORTB, segments[d]) != 0 ||
            ppi_write(p, PPI_PORTC, select_line[d]) != 0)
            fail("escritura");
        if (slot >= 1000000000L / SLOT_NS && slot % SAMPLE_EVERY == SAMPLE_EVERY - 1) {
            int left = -1, right = -1;
            if (ppi_show(p, "display", text, sizeof text) < 0)
                fail("display");
            if (sscanf(text, "7seg \"%7[^\"]\" brillo=%d,%d", digits, &left, &right) != 3)
                fail(text);
            printf("\"%s\" %d %d\n", digits, left, right);
            fflush(stdout);
        }
        next.tv_nsec += SLOT_NS;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) == EINTR)
            ;
    }
    ppi_close(p);
    return 0;
}
