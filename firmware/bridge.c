/*
 * The USB bridge: an ATmega328P (Arduino Uno or Nano, 16 MHz) that is a PC's bidirectional
 * parallel port. It keeps the port's three registers as a PC does (data 0x378, status 0x379,
 * control 0x37A) and answers serial protocol 1 on its UART, 8N1:
 *
 *   at reset            -> "PPI-PORT 1"
 *   "IN <port>"         -> "OK <byte>"     (byte as 0x and two upper-case hex digits)
 *   "OUT <port> <value>"-> "OK"            (the low byte of value, up to 0xFFFF)
 *   "HELLO"             -> "PPI-PORT 1"
 *   anything else       -> "ERR <reason>"
 *
 * Lines end in '\n' (a '\r' is ignored); numbers are 0x and hex digits in either case, or
 * decimal. A line longer than LINE_MAX bytes is "ERR line too long". Requests are parsed as
 * their bytes arrive, so an OUT's pins move as soon as its '\n' is read.
 */
#include <avr/io.h>
#include <stdint.h>

#include "pin_map.h"

#ifndef F_CPU
#define F_CPU 16000000UL
#endif
#ifndef PPI_BRIDGE_BAUD
#define PPI_BRIDGE_BAUD 1000000UL
#endif

#define DATA_PORT 0x378
#define STATUS_PORT 0x379
#define CONTROL_PORT 0x37A

#define CONTROL_STROBE 0x01
#define CONTROL_AUTOFD 0x02
#define CONTROL_DIRECTION 0x20
/* The strobes: the lines that must fall after the address is set and rise before it moves. */
#define CONTROL_STROBES (CONTROL_STROBE | CONTROL_AUTOFD)
/* A PC's port at boot: /INIT high, every other line inactive. */
#define CONTROL_AT_RESET 0x04

#define LINE_MAX 32
#define TX_SIZE 128 /* a power of two */

#define AVR_B 0
#define AVR_C 1
#define AVR_D 2

/* ---- The pins, from the table ---------------------------------------------------------- */

#define ALWAYS_INLINE static inline __attribute__((always_inline))

/* The bits of AVR port `avr` that carry lines of register `which`. */
ALWAYS_INLINE uint8_t LineMask(uint8_t which, uint8_t avr)
{
    uint8_t mask = 0;
#define PPI_MASK_BIT(name, reg, bit, inv, db25, chip, ard, port, abit) \
    if ((reg) == which && AVR_##port == avr) mask |= (uint8_t)(1u << (abit));
    PPI_PIN_MAP(PPI_MASK_BIT)
#undef PPI_MASK_BIT
    return mask;
}

/* The levels those bits take for register value `value`. */
ALWAYS_INLINE uint8_t LineLevels(uint8_t which, uint8_t avr, uint8_t value)
{
    uint8_t levels = 0;
#define PPI_LEVEL_BIT(name, reg, bit, inv, db25, chip, ard, port, abit) \
    if ((reg) == which && AVR_##port == avr && ((((unsigned)(value) >> (bit)) & 1u) ^ (unsigned)(inv))) levels |= (uint8_t)(1u << (abit));
    PPI_PIN_MAP(PPI_LEVEL_BIT)
#undef PPI_LEVEL_BIT
    return levels;
}

/* Register `which` as its lines' levels give it, for the lines the table names. */
ALWAYS_INLINE uint8_t ReadLines(uint8_t which)
{
    uint8_t value = 0;
#define PPI_READ_BIT(name, reg, bit, inv, db25, chip, ard, port, abit) \
    if ((reg) == which && ((((unsigned)PIN##port >> (abit)) & 1u) ^ (unsigned)(inv))) value |= (uint8_t)(1u << (bit));
    PPI_PIN_MAP(PPI_READ_BIT)
#undef PPI_READ_BIT
    return value;
}

#define PUT_LEVELS(port, which, value)                                                    \
    do {                                                                                  \
        if (LineMask(which, AVR_##port))                                                  \
            PORT##port = (uint8_t)((PORT##port & (uint8_t)~LineMask(which, AVR_##port)) | \
                                   LineLevels(which, AVR_##port, value));                 \
    } while (0)

#define SET_DIRECTION(port, which, output)                          \
    do {                                                            \
        if (LineMask(which, AVR_##port)) {                          \
            if (output)                                             \
                DDR##port |= LineMask(which, AVR_##port);           \
            else                                                    \
                DDR##port &= (uint8_t)~LineMask(which, AVR_##port); \
        }                                                           \
    } while (0)

#define PULL_UP(port, which)                           \
    do {                                               \
        if (LineMask(which, AVR_##port))               \
            PORT##port |= LineMask(which, AVR_##port); \
    } while (0)

/* ---- The port's registers -------------------------------------------------------------- */

static uint8_t dataRegister;
static uint8_t controlRegister;

static void PutControl(uint8_t value)
{
    PUT_LEVELS(B, PPI_CONTROL, value);
    PUT_LEVELS(C, PPI_CONTROL, value);
    PUT_LEVELS(D, PPI_CONTROL, value);
}

static void PutData(uint8_t value)
{
    PUT_LEVELS(B, PPI_DATA, value);
    PUT_LEVELS(C, PPI_DATA, value);
    PUT_LEVELS(D, PPI_DATA, value);
}

/* The PC drives D0-D7 with the data register. */
static void DriveData(void)
{
    PutData(dataRegister);
    SET_DIRECTION(B, PPI_DATA, 1);
    SET_DIRECTION(C, PPI_DATA, 1);
    SET_DIRECTION(D, PPI_DATA, 1);
}

/* The PC lets go of D0-D7, pulled up, so the 8255 may drive them. */
static void ReleaseData(void)
{
    SET_DIRECTION(B, PPI_DATA, 0);
    SET_DIRECTION(C, PPI_DATA, 0);
    SET_DIRECTION(D, PPI_DATA, 0);
    PULL_UP(B, PPI_DATA);
    PULL_UP(C, PPI_DATA);
    PULL_UP(D, PPI_DATA);
}

/*
 * A control write in the order the 8255 needs: strobes that rise do so before the address
 * moves, strobes that fall do so after it is set; the data lines are let go before anything
 * is asserted and driven again only once /RD has risen.
 */
static void WriteControl(uint8_t value)
{
    const uint8_t before = controlRegister;
    const uint8_t released = (uint8_t)(before & (value | (uint8_t)~CONTROL_STROBES));
    if (released != before)
        PutControl(released);
    if ((value & CONTROL_DIRECTION) && !(before & CONTROL_DIRECTION))
        ReleaseData();
    const uint8_t addressed = (uint8_t)((released & CONTROL_STROBES) | (value & (uint8_t)~CONTROL_STROBES));
    if (addressed != released)
        PutControl(addressed);
    if (value != addressed)
        PutControl(value);
    if (!(value & CONTROL_DIRECTION) && (before & CONTROL_DIRECTION))
        DriveData();
    controlRegister = value;
}

static void WriteData(uint8_t value)
{
    dataRegister = value;
    if (!(controlRegister & CONTROL_DIRECTION))
        PutData(value);
}

static uint8_t ReadPort(uint16_t port)
{
    if (port == CONTROL_PORT)
        return controlRegister;
    if (port == STATUS_PORT)
        return (uint8_t)(ReadLines(PPI_STATUS) | PPI_STATUS_UNUSED);
    return (controlRegister & CONTROL_DIRECTION) ? ReadLines(PPI_DATA) : dataRegister;
}

static void PortAtReset(void)
{
    /* Every input pulled up: a high from an NMOS 8255A or LS TTL is 2.4 V at the least. */
    PULL_UP(B, PPI_STATUS);
    PULL_UP(C, PPI_STATUS);
    PULL_UP(D, PPI_STATUS);
    controlRegister = CONTROL_AT_RESET;
    PutControl(CONTROL_AT_RESET);
    SET_DIRECTION(B, PPI_CONTROL, 1);
    SET_DIRECTION(C, PPI_CONTROL, 1);
    SET_DIRECTION(D, PPI_CONTROL, 1);
    dataRegister = 0x00;
    DriveData();
}

/* ---- The serial line ------------------------------------------------------------------- */

static uint8_t txQueue[TX_SIZE];
static uint8_t txHead, txTail;

static void TryTransmit(void)
{
    if (txHead != txTail && (UCSR0A & _BV(UDRE0))) {
        UDR0 = txQueue[txTail];
        txTail = (uint8_t)((txTail + 1) & (TX_SIZE - 1));
    }
}

static void Send(const char* text)
{
    for (; *text; ++text) {
        const uint8_t next = (uint8_t)((txHead + 1) & (TX_SIZE - 1));
        while (next == txTail)
            TryTransmit();
        txQueue[txHead] = (uint8_t)*text;
        txHead = next;
    }
}

static void SendError(const char* reason)
{
    Send("ERR ");
    Send(reason);
    Send("\n");
}

static void SendByte(uint8_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    char answer[] = "OK 0x00\n";
    answer[5] = digits[value >> 4];
    answer[6] = digits[value & 0x0F];
    Send(answer);
}

static void UartInit(void)
{
    UCSR0A = _BV(U2X0);
    UBRR0 = (uint16_t)((F_CPU + 4 * PPI_BRIDGE_BAUD) / (8 * PPI_BRIDGE_BAUD) - 1);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8N1 */
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);
}

/* ---- Requests, parsed as their bytes arrive -------------------------------------------- */

enum Word { WordNone,
            WordIn,
            WordOut,
            WordHello,
            WordUnknown };

/* One number of a request, as its characters arrive. */
struct Number {
    uint16_t value;
    uint8_t length; /* characters so far */
    uint8_t hex;
    uint8_t bad;  /* not a number */
    uint8_t over; /* more than 0xFFFF */
};

static struct {
    uint8_t length; /* bytes of the line so far */
    uint8_t tooLong;
    uint8_t garbled; /* a byte lost on the line (framing error, overrun) */
    uint8_t field;   /* 0: the word; 1, 2: the numbers; more: extra */
    uint8_t inField; /* inside a field rather than between */
    uint8_t wordLength;
    char word[5];
    uint8_t kind;   /* enum Word, set as the word ends */
    uint8_t portOk; /* the port is a number in DATA_PORT..CONTROL_PORT, set as it ends */
    struct Number numbers[2];
} line;

static void TakeDigit(struct Number* number, uint8_t c)
{
    uint8_t digit;
    const uint8_t position = number->length++;
    if (position == 1 && number->value == 0 && (c == 'x' || c == 'X') && !number->hex) {
        number->hex = 1;
        return;
    }
    if (c >= '0' && c <= '9')
        digit = (uint8_t)(c - '0');
    else if (number->hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        digit = (uint8_t)((c | 0x20) - 'a' + 10);
    else {
        number->bad = 1;
        return;
    }
    /* Shifts, not a multiply: this runs for every byte, at up to one each 160 cycles. */
    const uint16_t value = number->value;
    if (number->hex) {
        if (value > 0x0FFF)
            number->over = 1;
        else
            number->value = (uint16_t)((value << 4) | digit);
    } else if (value > 6553 || (value == 6553 && digit > 5)) {
        number->over = 1;
    } else {
        number->value = (uint16_t)((value << 3) + (value << 1) + digit);
    }
}

static uint8_t WordIs(const char* text)
{
    uint8_t i = 0;
    for (; text[i]; ++i)
        if (i >= line.wordLength || line.word[i] != text[i])
            return 0;
    return i == line.wordLength;
}

static enum Word LineWord(void)
{
    if (line.wordLength == 0)
        return WordNone;
    if (WordIs("IN"))
        return WordIn;
    if (WordIs("OUT"))
        return WordOut;
    if (WordIs("HELLO"))
        return WordHello;
    return WordUnknown;
}

static uint8_t NumberValid(const struct Number* number)
{
    return number->length > 0 && !number->bad && !(number->hex && number->length < 3);
}

static uint8_t PortOk(const struct Number* number)
{
    return NumberValid(number) && !number->over && number->value >= DATA_PORT && number->value <= CONTROL_PORT;
}

static void TakeByte(uint8_t c)
{
    if (line.length >= LINE_MAX) {
        line.tooLong = 1;
        return;
    }
    ++line.length;
    if (c == ' ') {
        if (line.inField && line.field == 0)
            line.kind = LineWord();
        if (line.inField && line.field == 1)
            line.portOk = PortOk(&line.numbers[0]);
        if (line.inField)
            ++line.field;
        line.inField = 0;
        return;
    }
    line.inField = 1;
    if (line.field == 0) {
        if (line.wordLength < sizeof line.word)
            line.word[line.wordLength] = (char)c;
        if (line.wordLength <= sizeof line.word)
            ++line.wordLength;
    } else if (line.field <= 2) {
        TakeDigit(&line.numbers[line.field - 1], c);
    }
}

/* The reason a request with `wanted` numbers is refused, or 0 when it is good. */
static const char* ArgumentsError(uint8_t wanted)
{
    const uint8_t fields = (uint8_t)(line.field + line.inField);
    if (fields < wanted + 1u)
        return "missing argument";
    if (fields > wanted + 1u)
        return "extra argument";
    const struct Number* port = &line.numbers[0];
    if (!NumberValid(port))
        return "bad port number";
    if (!PortOk(port))
        return "port out of range";
    if (wanted == 2 && (!NumberValid(&line.numbers[1]) || line.numbers[1].over))
        return "bad value";
    return 0;
}

static void Out(uint16_t port, uint8_t value)
{
    if (port == DATA_PORT)
        WriteData(value);
    else if (port == CONTROL_PORT)
        WriteControl(value);
    Send("OK\n");
}

static void Execute(void)
{
    /* An OUT that is good goes to its pins first; everything else may take its time. */
    if (line.kind == WordOut && line.field == 2 && line.inField && line.portOk && !line.tooLong &&
        !line.garbled && NumberValid(&line.numbers[1]) && !line.numbers[1].over) {
        Out(line.numbers[0].value, (uint8_t)line.numbers[1].value);
        return;
    }
    if (line.field == 0)
        line.kind = LineWord();
    const enum Word word = (enum Word)line.kind;
    const char* error = 0;
    if (line.tooLong)
        error = "line too long";
    else if (line.garbled)
        error = "bad byte";
    else if (word == WordNone)
        error = "empty request";
    else if (word == WordUnknown)
        error = "unknown request";
    else if (word == WordHello)
        error = line.field + line.inField > 1 ? "extra argument" : 0;
    else
        error = ArgumentsError(word == WordOut ? 2 : 1);

    if (error) {
        SendError(error);
    } else if (word == WordOut) {
        Out(line.numbers[0].value, (uint8_t)line.numbers[1].value);
    } else if (word == WordIn) {
        SendByte(ReadPort(line.numbers[0].value));
    } else {
        Send("PPI-PORT 1\n");
    }
}

static void ForgetLine(void)
{
    uint8_t* bytes = (uint8_t*)&line;
    for (uint8_t i = 0; i < sizeof line; ++i)
        bytes[i] = 0;
}

int main(void)
{
    PortAtReset();
    UartInit();
    Send("PPI-PORT 1\n");
    for (;;) {
        const uint8_t status = UCSR0A;
        if (status & _BV(RXC0)) {
            const uint8_t c = UDR0;
            if (status & (_BV(FE0) | _BV(DOR0)))
                line.garbled = 1;
            if (c == '\n') {
                Execute();
                ForgetLine();
            } else if (c != '\r') {
                TakeByte(c);
            }
        }
        TryTransmit();
    }
}
