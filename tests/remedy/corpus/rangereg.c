/* A two-digit year checked to be below 100 in a register before it is used. */
#include "dosdate.h"

static int valid_yy(yy)
int yy;
{
    return yy >= 0 && yy < 100;
}

int main()
{
    struct dosdate d;
    int yy;
    getdate(&d);
    yy = d.year - 1900;
    if (valid_yy(yy))
        printf("YEAR %d\n", yy + 1900);
    else
        printf("YEAR OUT OF RANGE\n");
    return 0;
}
