/* The same two writes as lab_out32.c, through ppi_write. */
#include <stdio.h>

#include <ppi.h>

int main(void)
{
    ppi* p = ppi_open(NULL);
    if (!p)
        return 1;
    if (ppi_write(p, PPI_CONTROL, 0x80) != 0 || ppi_write(p, PPI_PORTB, 0x55) != 0) {
        fprintf(stderr, "%s\n", ppi_error(p));
        ppi_close(p);
        return 1;
    }
    ppi_close(p);
    return 0;
}
