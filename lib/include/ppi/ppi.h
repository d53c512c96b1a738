/* libppi: the 8255 write and read cycles on the PC's parallel port, and the virtual board's
 * bench, for programs of one's own. Every call but ppi_open and ppi_close returns -1 with
 * errno set on failure, and ppi_error then says what happened and what to do. ppi(3). */
#ifndef PPI_H
#define PPI_H

#include <stddef.h> /* the header has extern "C" guards for C++ */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ppi ppi;
enum { PPI_PORTA = 9,
       PPI_PORTB = 1,
       PPI_PORTC = 13,
       PPI_CONTROL = 5 }; /* the register codes */
#define PPI_SHOW_MAX 512  /* the longest SHOW text, with its NUL */

ppi* ppi_open(const char* port);          /* port as PPI_PORT ("board:PATH", "/dev/parport0", "io");
                                      NULL: PPI_PORT, else the default board. Touches nothing:
                                      the port is bound at the first cycle. NULL without memory
                                      (ENOMEM) or for a port no backend takes (EINVAL) */
void ppi_close(ppi* p);                   /* ends the connection; writes nothing; NULL is a no-op */
int ppi_write(ppi* p, int reg, int byte); /* one write cycle, exactly as one press: 0, or -1 */
int ppi_read(ppi* p, int reg);            /* one read cycle: 0-255, or -1 */
int ppi_set_hold_us(ppi* p, long us);     /* /WR and /RD hold, 0-60000000; default 50000 */
long ppi_get_hold_us(const ppi* p);
const char* ppi_error(const ppi* p); /* the calling thread's last failure on p, as the programs
                                        say it (port, reason, what to do), Spanish UTF-8; never
                                        NULL ("" if none); valid until that thread's next call on
                                        p. ppi_error(NULL): why its last ppi_open gave NULL */
/* the virtual board's bench (another port: -1 and an error that says so) */
int ppi_show(ppi* p, const char* name, char* text, size_t size);  /* SHOW's answer after "OK ",
                                      as snprintf: its length, always NUL-ended within size */
int ppi_set(ppi* p, const char* name, const char* value);         /* SET */
int ppi_press(ppi* p, const char* name, const char* key, int ms); /* PRESS */
int ppi_load(ppi* p, const char* path);                           /* LOAD (a relative path is
                                                                      made absolute first) */
int ppi_reset(ppi* p);                                            /* RESET */
/* (ppi_load and ppi_reset take and free the board around their request, as a cycle does.)
 * ppi_press: ms 1-60000, or 0 for the board's own default (100 for a button, 1000 for a key).
 * errno: EINVAL for a bad argument (nothing touched), EBUSY when another program drives the
 * board, ENOENT for a name not on the bench, ETIMEDOUT, EPROTO for what is not a board's
 * answer, ENOTSUP for a bench call on a real port, else the port's own errno. Threads may
 * share a handle: its calls take turns, each whole; handles are independent. */

#ifdef __cplusplus
}
#endif

#endif /* PPI_H */
