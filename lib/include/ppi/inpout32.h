/* The Inpout32 names over libppi, so lab code written for them compiles here with the lines
 * that load the DLL removed (<windows.h>, LoadLibrary, GetProcAddress and the typedefs of the
 * function pointers): see ppi(3). Accesses to 0x378-0x37A go to one handle for the whole
 * process, opened from PPI_PORT at the first call; the first OUT takes the virtual board until
 * the program ends. Other ports read 0xFF and ignore writes. A port that fails prints why once
 * on standard error, and reads then give 0xFF, as a port that is not there reads. */
#ifndef PPI_INPOUT32_H
#define PPI_INPOUT32_H

#ifdef __cplusplus
extern "C" {
#endif

short Inp32(short port);
void Out32(short port, short data);
int IsInpOutDriverOpen(void); /* binds the port: 1, or 0 (and why, on stderr) */
unsigned char DlPortReadPortUchar(unsigned short port);
void DlPortWritePortUchar(unsigned short port, unsigned char data);

#ifdef __cplusplus
}
#endif

/* What the Windows code around those calls expects of its platform. */
#ifndef _stdcall
#define _stdcall
#endif
#ifndef WINAPI
#define WINAPI
#endif
#ifndef BOOL
typedef int BOOL;
#define BOOL BOOL
#endif

#ifndef Sleep
#include <errno.h>
#include <sys/select.h>
/* At least ms milliseconds, resumed after a signal for the time that is left (Linux's select
 * leaves it in the timeout). select, as <sys/select.h> declares it in every C standard's
 * strict mode, where <time.h> leaves nanosleep and struct timespec out; __inline__, as C89
 * has no inline. */
static __inline__ void Sleep(unsigned long ms)
{
    struct timeval left;
    left.tv_sec = (time_t)(ms / 1000UL);
    left.tv_usec = (suseconds_t)(ms % 1000UL) * 1000;
    while (select(0, 0, 0, 0, &left) == -1 && errno == EINTR) {
    }
}
#define Sleep Sleep
#endif

#endif /* PPI_INPOUT32_H */
