/* The keyboard calls of <conio.h> that lab code written for Windows waits with, over the
 * terminal's own settings (termios): getch reads one key as it is pressed, without Enter and
 * without showing it; getche shows it; kbhit says whether a key is waiting, without taking it
 * or waiting. Each call puts the terminal back as it found it, so a program stopped with
 * Ctrl+C leaves it as it was. Without a terminal (input from a file or a pipe) getch and
 * getche read the next byte; at the end of the input they return EOF (-1). */
#ifndef PPI_CONIO_H
#define PPI_CONIO_H

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

/* The next byte of standard input, read with the terminal (if it is one) set to give each key
 * at once, showing it if echo; EOF at the end of the input. */
static __inline__ int PpiConioRead(int echo)
{
    struct termios saved;
    struct termios keys;
    unsigned char key = 0;
    ssize_t got;
    const int terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        keys = saved;
        keys.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
        if (echo)
            keys.c_lflag |= ECHO;
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    do {
        got = read(STDIN_FILENO, &key, 1);
    } while (got == -1 && errno == EINTR);
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return got == 1 ? (int)key : -1;
}

static __inline__ int getch(void)
{
    return PpiConioRead(0);
}

static __inline__ int getche(void)
{
    return PpiConioRead(1);
}

/* 1 when a key (or, without a terminal, input or its end) is waiting, else 0. A key typed
 * before Enter counts: the terminal is asked with its line editing off. */
static __inline__ int kbhit(void)
{
    struct termios saved;
    struct termios keys;
    struct pollfd input;
    int waiting;
    const int terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        keys = saved;
        keys.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
        keys.c_cc[VMIN] = 0;
        keys.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    input.fd = STDIN_FILENO;
    input.events = POLLIN;
    input.revents = 0;
    waiting = poll(&input, 1, 0) > 0;
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return waiting;
}

#endif /* PPI_CONIO_H */
