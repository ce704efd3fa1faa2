/* The BIOS clock (INT 1Ah function 04h): the year from its two BCD digits, the century assumed. */
#include <dos.h>
#include <stdio.h>

static int from_bcd(b)
int b;
{
    return (b >> 4) * 10 + (b & 15);
}

int main()
{
    union REGS r;
    r.h.ah = 4;
    int86(0x1a, &r, &r);
    printf("CLOCK YEAR %d\n", 1900 + from_bcd(r.h.cl));
    return 0;
}
