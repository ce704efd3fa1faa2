/* The leap rule in a function of its own, returning early on each test. */
#include "dosdate.h"

static int is_leap(year)
int year;
{
    if (year % 4 != 0)
        return 0;
    if (year % 100 == 0)
        return 0;
    return 1;
}

int main()
{
    struct dosdate d;
    getdate(&d);
    printf("YEAR %d HAS %d DAYS\n", d.year, 365 + is_leap(d.year));
    return 0;
}
