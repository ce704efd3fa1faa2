/* The date set again from a two-digit year, as an installer that restores the clock did. */
#include "dosdate.h"

int main()
{
    struct dosdate d;
    union REGS r;
    int yy;
    getdate(&d);
    yy = d.year % 100;
    r.h.ah = 0x2b;
    r.x.cx = yy + 1900;
    r.h.dh = d.month;
    r.h.dl = d.day;
    int86(0x21, &r, &r);
    printf(r.h.al ? "DATE REFUSED\n" : "DATE SET\n");
    return 0;
}
