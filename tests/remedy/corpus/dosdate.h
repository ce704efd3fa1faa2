/* Today's date as DOS programs of the time read it: INT 21h function 2Ah, here through the C
 * library's int86, which calls the handler that the vector table names. */
#include <dos.h>
#include <stdio.h>

struct dosdate {
    int year;
    int month;
    int day;
};

static void getdate(d)
struct dosdate *d;
{
    union REGS r;
    r.h.ah = 0x2a;
    int86(0x21, &r, &r);
    d->year = r.x.cx;
    d->month = r.h.dh;
    d->day = r.h.dl;
}
