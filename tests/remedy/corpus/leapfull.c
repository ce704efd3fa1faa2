/* The leap rule with the 100 test written out, but without the 400 exception. */
#include "dosdate.h"

int main()
{
    struct dosdate d;
    int days;
    getdate(&d);
    days = 28;
    if (d.year % 4 == 0 && d.year % 100 != 0)
        days = 29;
    printf("FEBRUARY %d HAS %d DAYS\n", d.year, days);
    return 0;
}
