/* Lab code as it was written for Windows and Inpout32, with only the lines that loaded the
 * DLL taken out: the write cycle by hand, six port accesses and the hold, twice. With
 * --comprueba it first asks whether the port opened. It ends printing what it reads back
 * of the control port and of a port that is not the parallel port's. */
#include <stdio.h>
#include <string.h>

#include <inpout32.h>

#define DATOS 0x378
#define CONTROL 0x37A

void WINAPI Escribe(short codigo, short dato)
{
    Out32(CONTROL, Inp32(CONTROL) & 0x2C); /* libera /WR */
    Out32(DATOS, dato);
    Out32(CONTROL, codigo); /* A1 A0 y /WR */
    Sleep(50);
    Out32(CONTROL, Inp32(CONTROL) & 0x2C);
}

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--comprueba") == 0) {
        BOOL abierto = IsInpOutDriverOpen();
        if (!abierto)
            return 1;
    }
    Escribe(5, 0x80);   /* CONTROL: modo 0, todo salidas */
    Escribe(1, 0x55);   /* PORTB */
    Out32(0x2F8, 0x41); /* otro puerto: no llega a nada */
    printf("%d %d %u\n", Inp32(CONTROL), Inp32(0x2F8), (unsigned)DlPortReadPortUchar(0x3BC));
    return 0;
}
