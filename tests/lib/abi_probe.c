/* A program built against the installed headers (by both of their names, as pkg-config finds
 * them), run against the installed library: every call of the headers resolves. */
#include <stdio.h>

#include <conio.h>
#include <inpout32.h>
#include <ppi.h>
#include <ppi/conio.h>
#include <ppi/inpout32.h>
#include <ppi/ppi.h>

int main(void)
{
    ppi* p = ppi_open("board:/nonexistent/board.sock");
    char text[PPI_SHOW_MAX];
    long hold;
    if (!p)
        return 1;
    hold = ppi_get_hold_us(p);
    if (ppi_set_hold_us(p, hold) != 0 || ppi_write(p, PPI_PORTB, 1) != -1 || ppi_read(p, PPI_PORTA) != -1 ||
        ppi_show(p, "leds", text, sizeof text) != -1 || ppi_set(p, "sw", "1") != -1 ||
        ppi_press(p, "teclado", "1", 0) != -1 || ppi_load(p, "/x.json") != -1 || ppi_reset(p) != -1 ||
        ppi_error(p)[0] == '\0')
        return 2;
    ppi_close(p);
    if (Inp32(0x2F8) != 0xFF || DlPortReadPortUchar(0x2F8) != 0xFF)
        return 3;
    Out32(0x2F8, 0);
    DlPortWritePortUchar(0x2F8, 0);
    (void)IsInpOutDriverOpen;
    (void)kbhit;
    printf("%ld\n", hold);
    return 0;
}
