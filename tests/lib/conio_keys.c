/* Lab code that waits for keys as it did on Windows: <conio.h>'s calls, one after another,
 * each after a line that says what it waits for, and at the end whether the terminal is as
 * the program found it. Built in every C standard with all the library's headers. */
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

#include <ppi.h>
#include <ppi/conio.h>
#include <ppi/inpout32.h>
#include <ppi/ppi.h>

static void Say(const char* what, int value)
{
    printf("%s=%d\n", what, value);
    fflush(stdout);
}

int main(void)
{
    struct termios before;
    struct termios after;
    int waited = 0;
    const int terminal = tcgetattr(STDIN_FILENO, &before) == 0;
    Say("kbhit", kbhit());
    Say("getch", getch());
    Say("getche", getche());
    Say("espera", 1);
    while (!kbhit() && waited < 500) {
        Sleep(10);
        ++waited;
    }
    Say("kbhit", kbhit());
    Say("getch", getch());
    if (terminal) {
        tcgetattr(STDIN_FILENO, &after);
        Say("igual", before.c_lflag == after.c_lflag && before.c_cc[VMIN] == after.c_cc[VMIN]);
    }
    return 0;
}
