/*
 * Which Arduino pin carries which line of the PC's parallel port: the one table the bridge's
 * firmware, the wiring figure and the tests all read. Plain C, for avr-gcc and the host alike.
 *
 * PPI_PIN_MAP(X) calls X once per line:
 *   X(name, reg, bit, inverted, db25, chip, arduino, avrport, avrbit)
 *     name      the line as a PC's port names it
 *     reg       the port register it belongs to: PPI_DATA, PPI_STATUS or PPI_CONTROL
 *     bit       its bit in that register
 *     inverted  1 where the pin is the register bit's complement, as on a PC
 *     db25      its pin on the trainer's DB-25 connector
 *     chip      the 8255 pin it reaches on a board wired directly ("" for a status line)
 *     arduino   the pin's name on an Uno or Nano
 *     avrport   the ATmega328P's port (B, C or D), as a bare letter
 *     avrbit    the bit of that port
 *
 * D0/D1 (the serial line) and D13 (the board's LED) stay free; the seventeen lines take
 * D2-D12 and A0-A5 exactly (a Nano's A6 and A7 are analog inputs only). The four control
 * lines share port C, so a control write moves them with few instructions.
 */
#ifndef PPI_PIN_MAP_H
#define PPI_PIN_MAP_H

#define PPI_DATA 0
#define PPI_STATUS 1
#define PPI_CONTROL 2

/* clang-format off */
#define PPI_PIN_MAP(X) \
    X(D0,        PPI_DATA,    0, 0,  2, "D0 (34)",  "D2",  D, 2) \
    X(D1,        PPI_DATA,    1, 0,  3, "D1 (33)",  "D3",  D, 3) \
    X(D2,        PPI_DATA,    2, 0,  4, "D2 (32)",  "D4",  D, 4) \
    X(D3,        PPI_DATA,    3, 0,  5, "D3 (31)",  "D5",  D, 5) \
    X(D4,        PPI_DATA,    4, 0,  6, "D4 (30)",  "D6",  D, 6) \
    X(D5,        PPI_DATA,    5, 0,  7, "D5 (29)",  "D7",  D, 7) \
    X(D6,        PPI_DATA,    6, 0,  8, "D6 (28)",  "D8",  B, 0) \
    X(D7,        PPI_DATA,    7, 0,  9, "D7 (27)",  "D9",  B, 1) \
    X(nError,    PPI_STATUS,  3, 0, 15, "",         "D10", B, 2) \
    X(Select,    PPI_STATUS,  4, 0, 13, "",         "D11", B, 3) \
    X(PaperOut,  PPI_STATUS,  5, 0, 12, "",         "D12", B, 4) \
    X(nAck,      PPI_STATUS,  6, 0, 10, "",         "A4",  C, 4) \
    X(Busy,      PPI_STATUS,  7, 1, 11, "",         "A5",  C, 5) \
    X(nStrobe,   PPI_CONTROL, 0, 1,  1, "/WR (36)", "A0",  C, 0) \
    X(nAutoFd,   PPI_CONTROL, 1, 1, 14, "/RD (5)",  "A1",  C, 1) \
    X(nInit,     PPI_CONTROL, 2, 0, 16, "A1 (8)",   "A2",  C, 2) \
    X(nSelectIn, PPI_CONTROL, 3, 1, 17, "A0 (9)",   "A3",  C, 3)
/* clang-format on */

/* Status bits 0-2 have no line and read 1, as on the virtual board. */
#define PPI_STATUS_UNUSED 0x07

#endif
