/* The C side of the Python module's figure: N ppi_write calls with hold 0 against the board
 * that PPI_PORT names, each timed on its own; prints one duration in ns per line.
 * Usage: bench_libppi_write N */
#define _POSIX_C_SOURCE 200809L
#include <ppi.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv)
{
    const long count = argc > 1 ? strtol(argv[1], NULL, 10) : 1000;
    ppi* p = ppi_open(NULL);
    if (!p || ppi_set_hold_us(p, 0) != 0 || ppi_write(p, PPI_CONTROL, 0x80) != 0) {
        fprintf(stderr, "bench_libppi_write: %s\n", p ? ppi_error(p) : "sin memoria");
        return 1;
    }
    long long* samples = calloc((size_t)(count > 0 ? count : 1), sizeof *samples);
    if (!samples)
        return 1;
    for (long i = 0; i < count; ++i) {
        const long long start = now_ns();
        if (ppi_write(p, PPI_PORTB, (int)(i & 0xFF)) != 0) {
            fprintf(stderr, "bench_libppi_write: %s\n", ppi_error(p));
            return 1;
        }
        samples[i] = now_ns() - start;
    }
    ppi_close(p);
    for (long i = 0; i < count; ++i)
        printf("%lld\n", samples[i]);
    free(samples);
    return 0;
}
