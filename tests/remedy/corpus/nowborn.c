/* Today's year from the BIOS clock + 1900 (the century thrown away: wrong from 2000) next to a
 * stored two-digit birth year + 1900 (right: 42 is 1942). */
#include "dosdate.h"

static char birth_yy[2] = {42, 99};

static int from_bcd(b)
int b;
{
    return (b >> 4) * 10 + (b & 15);
}

int main()
{
    union REGS r;
    int now, i, born;
    r.h.ah = 4;
    int86(0x1a, &r, &r);
    now = 1900 + from_bcd(r.h.cl);
    printf("NOW %d", now);
    for (i = 0; i < 2; ++i) {
        born = birth_yy[i] + 1900;
        printf(" BORN %d AGE %d", born, now - born);
    }
    printf("\n");
    return 0;
}
